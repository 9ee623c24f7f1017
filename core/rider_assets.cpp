/*
 * Finds the pictures that offer a choice of look and derives the names of matching models and maps
 * from a picture's name. Listed names are interned and must not be freed through the arrays,
 * whereas derived names are fresh allocations with an owner. Model loading builds a variant path
 * first and then asks the model cache for it; map loading tries a fixed series of suffixes.
 */
#include "core/rider_assets.h"

#include "core/fs_index.h"
#include "core/game_globals.h"
#include "core/mem.h"
#include "core/model.h"
#include "core/msg.h"
#include "core/str_pool.h"
#include "core/tex_manager.h"
#include "platform/truv_array.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The lists are small; running out of memory for them is fatal.
void append_string(growable_array* array, const char* text)
{
    // The array stores the pointer, not the characters, so the text has to outlive the entry.
    if (!truv_array_append(array, &text))
        mem_fatal_out_of_memory();
}

bool ends_with(const std::string& text, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

char* copy_string(const std::string& text)
{
    char* out = static_cast<char*>(mem_alloc((int)text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// The picture file name a variant lives in: its extension and the text a
// variant name ends at.
const char* variant_extension(const std::string& name)
{
    // Normal and specular maps accompany a picture and are no choice of their own: without this
    // test "wheels-gold_norm.png" would be listed as a variant "gold_norm".
    if (ends_with(name, ".png.scram"))
        return ends_with(name, "_norm.png.scram") || ends_with(name, "_spec.png.scram") ? nullptr : ".png.scram";
    if (ends_with(name, ".png"))
        return ends_with(name, "_norm.png") || ends_with(name, "_spec.png") ? nullptr : ".png";
    return nullptr;
}

// Everything from the last dot is replaced by each suffix in turn: "@a/red.png" is tried as
// "@a/red_norm.seq", then ".png", then ".ppm". The second name is reached only when nothing loads
// for the first.
unsigned load_map(const char* first, const char* second, const char* const suffixes[3])
{
    if (!g_settings.shaders_on)
        return 0;
    for (const char* name : {first, second}) {
        if (!name)
            continue;
        const char* dot = std::strrchr(name, '.');
        if (!dot)
            continue;
        std::string stem(name, (size_t)(dot - name));
        for (int i = 0; i < 3; i++)
            if (unsigned tex = tex_load((stem + suffixes[i]).c_str()))
                return tex;
    }
    return 0;
}

}  // namespace

void tex_list_variants(growable_array* paths, growable_array* names, const char* prefix)
{
    if (!paths->data && !truv_array_init(paths, sizeof(const char*)))
        mem_fatal_out_of_memory();
    if (!names->data && !truv_array_init(names, sizeof(const char*)))
        mem_fatal_out_of_memory();
    // Resetting the counts lets a refill reuse the storage. Both arrays are appended to in pairs
    // so that one index fits both.
    paths->count = 0;
    names->count = 0;
    append_string(paths, nullptr);
    append_string(names, str_intern("default"));

    const char* const* list = fs_list_names();
    size_t prefix_length = std::strlen(prefix);
    for (int i = 0; list && list[i]; i++) {
        std::string name(list[i]);
        const char* extension = variant_extension(name);
        if (!extension)
            continue;
        size_t slash = name.rfind('/');
        std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
        // The prefix is compared with the bare file name, so the directory does not matter.
        if (file.compare(0, prefix_length, prefix) != 0)
            continue;
        std::string path = "@" + name;
        // The path is given without the ".scram" ending, while the variant name below loses the
        // whole extension. With prefix "wheels-", "t/wheels-gold.png.scram" yields
        // "@t/wheels-gold.png" and "gold".
        if (ends_with(path, ".scram"))
            path.resize(path.size() - 6);
        std::string variant = file.substr(prefix_length, file.size() - prefix_length - std::strlen(extension));
        append_string(paths, str_intern(path.c_str()));
        append_string(names, str_intern(variant.c_str()));
    }
}

// Null means that the text does not end in the suffix.
char* str_replace_suffix(const char* text, const char* suffix, const char* new_suffix)
{
    std::string t(text);
    if (!ends_with(t, suffix))
        return nullptr;
    return copy_string(t.substr(0, t.size() - std::strlen(suffix)) + new_suffix);
}

// The inserted part runs from the first dash of the source's file name up to the second, so a name
// with fewer than two dashes gives null. "@body.zm" with source "@skins/body-red-1.png" becomes
// "@body-red.zm".
char* str_variant_path(const char* path, const char* source, const char* extension)
{
    const char* dot = std::strrchr(path, '.');
    // A dot followed by a slash belongs to a directory, not to an extension.
    if (!dot || std::strchr(dot, '/'))
        return nullptr;
    const char* slash = std::strrchr(source, '/');
    const char* file = slash ? slash + 1 : source;
    const char* first = std::strchr(file, '-');
    if (!first)
        return nullptr;
    const char* second = std::strchr(first + 1, '-');
    if (!second)
        return nullptr;
    return copy_string(std::string(path, (size_t)(dot - path)) + std::string(first, (size_t)(second - first)) +
                       extension);
}

model* model_load_variant(const char* path, const char* source, int warn_missing)
{
    char* variant = source ? str_variant_path(path, source, ".zm") : nullptr;
    // The plain model is used only here, when there is no source or no variant path could be
    // formed from it.
    if (!variant) {
        model* m = model_get(path);
        if (!m && warn_missing)
            msg_printf("Warning: Can't load %.900s", path);
        return m;
    }
    model* m = model_get(variant);
    if (!m) {
        // The second attempt looks in the source's own directory: after "@body-red.zm" fails,
        // "@skins/body-red.zm" is tried.
        if (const char* slash = std::strrchr(source, '/')) {
            const char* vslash = std::strrchr(variant, '/');
            // The source's directory brings its own "@", so the variant's is dropped.
            const char* file = vslash ? vslash + 1 : (variant[0] == '@' ? variant + 1 : variant);
            std::string beside = std::string(source, (size_t)(slash - source) + 1) + file;
            m = model_get(beside.c_str());
            if (!m && warn_missing)
                msg_printf("Warning: Can't load %.450s or %.450s", variant, beside.c_str());
        } else if (warn_missing) {
            msg_printf("Warning: Can't load %.900s", variant);
        }
    }
    // Freed only now, because the warnings above still print it.
    std::free(variant);
    return m;
}

unsigned tex_load_normal_map(const char* first, const char* second)
{
    static const char* const suffixes[3] = {"_norm.seq", "_norm.png", "_norm.ppm"};
    return load_map(first, second, suffixes);
}

unsigned tex_load_spec_map(const char* first, const char* second)
{
    static const char* const suffixes[3] = {"_spec.seq", "_spec.png", "_spec.ppm"};
    return load_map(first, second, suffixes);
}
