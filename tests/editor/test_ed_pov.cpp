// The POV-Ray export against hand-written scenes: the model declarations,
// the statues with their textures and matrices, the billboards and the
// ground's height field, and a failed write reported to the caller. The
// textures need an OpenGL context (Xvfb under scripts/test).
#include "core/fs_stream.h"
#include "core/gl_caps.h"
#include "core/model.h"
#include "core/tex_manager.h"
#include "editor/ed_pov.h"
#include "editor/ed_state.h"
#include "platform/truv_window.h"
#include "tests/track/track_fixture.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The header announces 2 x 2 pixels of three bytes, so exactly 12 bytes follow it. SetUp writes
// the same bytes under the .png and .pp names too, which leaves the name as the one thing that
// differs between the texture files.
const std::string PPM = "P6\n2 2\n255\n" + std::string(12, '\x60');

// A one-triangle mesh whose vertex sits at (x, 0, 0).
struct tiny_mesh {
    float positions[3];
    float normals[3] = {0, 1, 0};
    float texcoords[2] = {0.5f, 0.25f};
    int triangles[3] = {0, 0, 0};
    std::string name;
    model m{};
    // The model points into this object's own arrays and into name's buffer, so a copy would still
    // point at the first object, and the mesh has to outlive every export that uses it. The one
    // triangle names vertex 0 three times, the least the writer can be given.
    tiny_mesh(const char* file, float x) : positions{x, 0, 0}, name(file)
    {
        m.name = name.data();
        m.vertex_count = 1;
        m.triangle_count = 1;
        m.positions = positions;
        m.normals = normals;
        m.texcoords = texcoords;
        m.triangles = triangles;
    }
};

// The mesh text model_write_pov gives for a tiny_mesh at x.
std::string mesh_text(const char* x)
{
    // Here x is the printed form with six decimals, such as "1.000000" for a mesh built with 1;
    // the rest is fixed by tiny_mesh's defaults.
    return std::string("mesh2 {\n\tvertex_vectors {\n\t\t1\n\t\t<") + x +
           ",0.000000,0.000000>\n\t}\n\tnormal_vectors {\n\t\t1\n\t\t<0.000000,1.000000,0.000000>\n\t}\n"
           "\tuv_vectors {\n\t\t1\n\t\t<0.500000,0.250000>\n\t}\n\tface_indices {\n\t\t1\n\t\t<0,0,0>\n\t}\n}\n";
}

// The numbers come from the ground in SetUp: 2048 across, and heights from -10 to 90 give a
// vertical scale of 90 - (-10) = 100 and a shift of -10. The scale by -1 and the shift by 1 turn z
// into 1 - z, which keeps the field within 0 to 1 before it is enlarged.
const std::string GROUND = "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n"
                           "\ttranslate <0, 0, 1>\n\tscale <2048.000000,100.000000,2048.000000>\n"
                           "\ttranslate <0,-10.000000,0>\n}\n";

// The window is opened once for the suite, while the track folder, object lists and ground are set
// up anew for each test. A test adds statues and billboards, then compares the text that
// exported() reads back.
class PovExport : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        w = truv_gl_window_open("Pov", 64, 64, 24, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr);
        gl_detect_caps();
    }
    static void TearDownTestSuite() { truv_gl_window_close(w); }
    static window* w;

    // small_terrain_setup is handed raw pointers into these two vectors, so they are members and
    // outlive the test body; TearDown resets track_terrain before they go.
    std::vector<float> heights = std::vector<float>(SMALL_V * SMALL_V, 0.0f);
    std::vector<uint8_t> tiles = std::vector<uint8_t>(4, 0);
    terrain ground{};
    std::string folder;

    void SetUp() override
    {
        small_terrain_setup(track_terrain, heights.data(), tiles.data());
        static char name[] = "povtrack";
        folder = fresh_track_folder(name);
        track_objects_create();
        // This ground is separate from track_terrain, and the expected height field carries its
        // numbers, so the export must take the size and heights from ed_state.terr.
        terrain_reset(&ground);
        ground.world_size = 2048;
        ground.min_height = -10;
        ground.max_height = 90;
        ed_state.terr = &ground;
        std::string user = fs_search_folder(0);
        // These are reached as "@gate.png" and the like, the files of the track folder as
        // "@povtrack/board.png".
        for (const char* f : {"gate.ppm", "gate.png", "a.pp", "q\"x.ppm"})
            qv_test_write_file(user + f, PPM);
        for (const char* f : {"board.png", "wood.ppm"})
            qv_test_write_file(folder + f, PPM);
    }
    void TearDown() override
    {
        // The globals are cleared here because ed_state.terr points into the fixture object, which
        // is destroyed after each test.
        track_objects_free();
        terrain_reset(track_terrain);
        track_folder = nullptr;
        ed_state.terr = nullptr;
    }

    // A null mesh gives a statue without a model, and a null texture leaves the texture at 0.
    statue* add_statue(tiny_mesh* mesh, const char* texture, float x, float y, float z)
    {
        int i = track_add_statue(x, 0, z, 0, nullptr, nullptr, nullptr);
        statue* s = static_cast<statue*>(truv_array_at(&track_statues, i));
        s->model = mesh ? &mesh->m : nullptr;
        s->texture = texture ? tex_load(texture) : 0;
        // A failed load would look just like a statue without a texture, so it is reported here by
        // name.
        if (texture) {
            EXPECT_NE(s->texture, 0) << texture;
        }
        // The height is written after the add, so the expected translate line holds exactly this
        // number whatever the add stored.
        s->y = y;
        // Nine different values make a swapped row and column show up in the matrix line.
        for (int k = 0; k < 9; k++)
            s->orientation[k] = float(k + 1);  // rows 1 2 3 / 4 5 6 / 7 8 9
        return s;
    }
    void add_billboard(const char* texture, float x, float y, float z)
    {
        int i = track_add_billboard(x, 0, z, 2, 3, texture);
        billboard* b = static_cast<billboard*>(truv_array_at(&track_billboards, i));
        b->y = y;
    }

    // A failed export is recorded but does not stop the test, so the comparison still shows what
    // the file holds.
    std::string exported()
    {
        EXPECT_EQ(ed_export_pov(), 1);
        return qv_test_read_file(folder + "track.pov");
    }
};
window* PovExport::w;

// The orientation is written column by column: 1, 4, 7 is the first column of the rows 1 2 3 / 4 5
// 6 / 7 8 9. The last three numbers stay 0 because the position has its own translate line.
const std::string MATRIX = "\t\tmatrix <1.000000,4.000000,7.000000,2.000000,5.000000,8.000000,3.000000,6.000000,"
                           "9.000000,0,0,0>\n";

// Without statues there is no statues union at all, whereas the billboards union is written even
// when it is empty.
TEST_F(PovExport, NoStatuesWritesBillboardsAndGroundOnly)
{
    add_billboard("@povtrack/board.png", 1, 2, 3);
    add_billboard(nullptr, 4, 5, 6);  // a sprite without a texture name is left out
    // The part between the hash signs must not reach the identifier, which comes out as _wood.
    add_billboard("#ff8000#@povtrack/wood.ppm", 7.5f, 8, -9);
    EXPECT_EQ(exported(), "#declare billboards = union {\n"
                          "object {\n\t_board()\n\ttranslate <1.000000,2.000000,3.000000>\n}\n"
                          "object {\n\t_wood()\n\ttranslate <7.500000,8.000000,-9.000000>\n}\n"
                          "}\n" +
                              GROUND);

    // The second export goes to the same file, so anything left from the first would show in the
    // comparison.
    track_objects_free();
    track_objects_create();
    EXPECT_EQ(exported(), "#declare billboards = union {\n}\n" + GROUND) << "an empty union";
}

// The skipped statue stands between two that are written, so the x positions 10, 12, 13 also show
// that the order is kept. A texture of 0 drops the texture line and nothing else.
TEST_F(PovExport, ThreeStatuesOfOneModelShareOneDeclaration)
{
    tiny_mesh rock("@povtrack/rock.zm", 1);
    add_statue(&rock, "@povtrack/wood.ppm", 10, 1, 20);
    add_statue(nullptr, "@gate.png", 11, 1, 21);  // no model: not in the scene
    add_statue(&rock, nullptr, 12, 2, 22);
    add_statue(&rock, "@gate.png", 13, 3, 23);
    EXPECT_EQ(exported(), "#declare _rock = " + mesh_text("1.000000") +
                              "#declare statues = union {\n"
                              "\tobject {\n\t\t_rock\n"
                              "\t\ttexture { uv_mapping pigment { image_map { ppm \"povtrack/wood.ppm\"} } "
                              "scale <1,-1,1> }\n" +
                              MATRIX + "\t\ttranslate <10.000000,1.000000,20.000000>\n\t}\n" +
                              "\tobject {\n\t\t_rock\n" + MATRIX +
                              "\t\ttranslate <12.000000,2.000000,22.000000>\n\t}\n" + "\tobject {\n\t\t_rock\n" +
                              "\t\ttexture { uv_mapping pigment { image_map { png \"gate.png\"} } scale <1,-1,1> }\n" +
                              MATRIX + "\t\ttranslate <13.000000,3.000000,23.000000>\n\t}\n" + "}\n" +
                              "#declare billboards = union {\n}\n" + GROUND);
}

// Sharing goes by model, not by identifier: a and b both become _hay_bale and each gets a
// declaration, while the second statue of a adds none. The declarations follow the order of first
// use and stand before the union.
TEST_F(PovExport, TwoModelsUnderOneIdentifierAreBothDeclared)
{
    tiny_mesh a("@objects/hay-bale.zm", 1), b("@other/hay-bale.zm", 2), c("@3d.zm", 3);
    add_statue(&a, nullptr, 0, 0, 0);
    add_statue(&b, nullptr, 1, 0, 0);
    add_statue(&a, nullptr, 2, 0, 0);
    add_statue(&c, nullptr, 3, 0, 0);
    std::string object = "\tobject {\n\t\t_hay_bale\n" + MATRIX;
    EXPECT_EQ(exported(), "#declare _hay_bale = " + mesh_text("1.000000") + "#declare _hay_bale = " +
                              mesh_text("2.000000") + "#declare _3d = " + mesh_text("3.000000") +
                              "#declare statues = union {\n" + object +
                              "\t\ttranslate <0.000000,0.000000,0.000000>\n\t}\n" + object +
                              "\t\ttranslate <1.000000,0.000000,0.000000>\n\t}\n" + object +
                              "\t\ttranslate <2.000000,0.000000,0.000000>\n\t}\n" + "\tobject {\n\t\t_3d\n" + MATRIX +
                              "\t\ttranslate <3.000000,0.000000,0.000000>\n\t}\n" + "}\n" +
                              "#declare billboards = union {\n}\n" + GROUND);
}

// The type follows the ending of the name, not the contents: .ppm gives ppm, and the unfamiliar
// .pp falls to png although the file holds PPM data.
TEST_F(PovExport, ImageTypeAndNameOfAStatueTexture)
{
    struct texture_case {
        const char* texture;
        const char* line;
    };
    const std::vector<texture_case> cases = {
        {"@gate.ppm", "ppm \"gate.ppm\""},
        {"@gate.png", "png \"gate.png\""},
        {"@a.pp", "png \"a.pp\""},
        {"@q\"x.ppm", "ppm \"q\\\"x.ppm\""},  // a quote cannot end the string
    };
    tiny_mesh rock("@rock.zm", 1);
    for (const texture_case& c : cases) {
        track_objects_free();
        track_objects_create();
        add_statue(&rock, c.texture, 0, 0, 0);
        std::string text = exported();
        std::string want = std::string("\t\ttexture { uv_mapping pigment { image_map { ") + c.line +
                           "} } scale <1,-1,1> }\n";
        // The searched text runs from the object's opening to its matrix, so the texture line has
        // to sit directly between the two. The model has no folder in its name, hence rock without
        // an underscore.
        EXPECT_NE(text.find("\tobject {\n\t\trock\n" + want + MATRIX), std::string::npos) << c.texture << "\n"
                                                                                           << text;
    }
}

// The last extension goes and other odd characters become underscores, so "@a.b.c" gives a_b. A
// folder leaves one leading underscore, which also serves a name starting with a digit:
// "@objects/9lives.zm" gives _9lives, not two underscores. A dot in the folder, as in
// "@dir.v2/name", does not count as an extension.
TEST_F(PovExport, IdentifiersOfFileNames)
{
    struct name_case {
        const char* name;
        const char* identifier;
    };
    const std::vector<name_case> cases = {
        {"@rock.zm", "rock"},
        {"@3d.zm", "_3d"},
        {"@objects/hay-bale.zm", "_hay_bale"},
        {"@objects/9lives.zm", "_9lives"},
        {"plain", "plain"},
        {"@a.b.c", "a_b"},
        {"@dir.v2/name", "_name"},
        {"@@x.zm", "_x"},
        {"@", ""},
    };
    std::string path = qv_test_dir() + "/identifier.txt";
    for (const name_case& c : cases) {
        stream* s = fs_open(path.c_str(), "wb");
        ASSERT_NE(s, nullptr);
        ed_pov_identifier(s, c.name);
        // The stream is closed before the file is read, as buffered text may not be on disk until
        // then.
        ASSERT_EQ(fs_close(s), 1);
        EXPECT_EQ(qv_test_read_file(path), c.identifier) << c.name;
    }
}

TEST_F(PovExport, FailedWriteIsToldAndKeepsTheOldFile)
{
    tiny_mesh rock("@rock.zm", 1);
    // An object without a texture takes about 159 characters, so 50 of them come to nearly 8000,
    // well past the limit of 4096.
    for (int i = 0; i < 50; i++)
        add_statue(&rock, nullptr, float(i), 0, 0);
    qv_test_write_file(folder + "track.pov", "old");
    {
        file_size_limit limit(4096);
        EXPECT_EQ(ed_export_pov(), 0) << "cut short on the way";
    }
    EXPECT_EQ(qv_test_read_file(folder + "track.pov"), "old");
    {
        // The empty scene is short but still longer than 64 bytes, so the error can stay hidden in
        // the buffer until the close, whose result must therefore count as well.
        file_size_limit limit(64);
        track_objects_free();
        track_objects_create();
        EXPECT_EQ(ed_export_pov(), 0) << "failing at the close";
    }
    EXPECT_EQ(qv_test_read_file(folder + "track.pov"), "old");

    std::vector<std::string> blocked = block_track_folder();
    EXPECT_EQ(ed_export_pov(), 0) << "the file cannot be opened";
    // The blocking paths are removed so that they do not stay behind for later tests.
    for (const std::string& p : blocked)
        std::filesystem::remove_all(p);
}

}  // namespace
