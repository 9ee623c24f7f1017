// Rider descriptions both ways: the local rider's text for the server, and
// the descriptions the server sends of every rider. A description names
// files the race will load, so only names the game knows are kept: a known
// bike, and texture variants the file layer lists for that kind (stored as
// the variant's file name, as the race loads it). Names and plates are text.
#include "bike/bike_info.h"
#include "core/rider_assets.h"
#include "core/str_pool.h"
#include "game/net/net_client.h"
#include "game/settings/bike_setup.h"
#include "platform/truv_array.h"

#include <cstring>
#include <string>

namespace {

// Rider names live here, one per slot, so a server cannot make the client
// keep ever more texts; as long as the setup's own name field.
const int NAME_BYTES = 64;
char slot_names[NET_SLOTS][NAME_BYTES];

const char* option_text(const ui_choice& c)
{
    if (c.value < 0 || c.value >= c.count || !c.options || !c.options[c.value])
        return "";
    return c.options[c.value];
}

int bike_choice_index(const char* bike)
{
    for (int i = 0; i < cfg_bike.count && cfg_bike.options; i++)
        if (cfg_bike.options[i] && std::strcmp(cfg_bike.options[i], bike) == 0)
            return i;
    return -1;
}

// The file of the variant `name` among those with the prefix, or null.
const char* variant_file(const char* prefix, const std::string& name)
{
    growable_array paths = {}, names = {};
    tex_list_variants(&paths, &names, prefix);
    const char* found = nullptr;
    for (int i = 0; i < names.count && !found; i++) {
        const char* n = static_cast<const char* const*>(names.data)[i];
        const char* p = static_cast<const char* const*>(paths.data)[i];
        if (n && p && name == n)
            found = p;
    }
    truv_array_free(&paths);
    truv_array_free(&names);
    return found;
}

const char* known_bike(const std::string& name)
{
    const char* bike = bike_alias(name.c_str());
    return bike_info_find(bike) ? str_intern(name.c_str()) : nullptr;
}

}  // namespace

void net_parse_rider_info(int slot, const char* text)
{
    if (slot < 0 || slot >= NET_SLOTS || !text)
        return;
    net_rider_description& d = net_rider_info[slot];
    std::string all(text);
    size_t nl = all.find('\n');
    std::string first = all.substr(0, nl);
    if (nl != std::string::npos) {
        std::string rest = all.substr(nl + 1);
        size_t nl2 = rest.find('\n');
        std::string plate = rest.substr(0, nl2);
        std::memset(d.plate, 0, sizeof d.plate);
        std::memcpy(d.plate, plate.data(), plate.size() < 3 ? plate.size() : 3);
        if (nl2 != std::string::npos) {
            std::string name = rest.substr(nl2 + 1);
            name = name.substr(0, name.find('\n'));
            std::memset(slot_names[slot], 0, NAME_BYTES);
            std::memcpy(slot_names[slot], name.data(), name.size() < NAME_BYTES - 1 ? name.size() : NAME_BYTES - 1);
            d.name = slot_names[slot];
        }
    }

    std::string fields[5];
    int count = 0;
    size_t at = 0;
    while (count < 5) {
        size_t bar = first.find('|', at);
        fields[count++] = first.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    d.bike = known_bike(fields[0]);
    // The bike's graphics come in variants of the bike's own prefix.
    int bike_index = d.bike ? bike_choice_index(bike_alias(d.bike)) : -1;
    if (count > 1)
        d.rider_texture = variant_file("rider_body-", fields[1]);
    if (count > 2)
        d.bike_texture = bike_index >= 0 ? variant_file(bike_graphics_prefixes[bike_index], fields[2]) : nullptr;
    if (count > 3)
        d.wheel_texture = variant_file("wheels-", fields[3]);
    if (count > 4)
        d.head_texture = variant_file("rider_head-", fields[4]);
}

void net_format_rider_info(char* buffer, int size)
{
    const char* fields[7] = {
        option_text(cfg_bike),          option_text(cfg_rider_texture), option_text(cfg_bike_texture),
        option_text(cfg_wheel_texture), option_text(cfg_head_texture),  cfg_number.text ? cfg_number.text : "",
        cfg_name.text ? cfg_name.text : "",
    };
    net_rider_info_text(buffer, size, fields);
}
