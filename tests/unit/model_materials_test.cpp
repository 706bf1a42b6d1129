// A mesh's material as the model import makes it: the diffuse colour, the texture embedded or
// found beside the model, each image format, and the images that cannot be used (logged, the
// mesh keeps its colour).
#include "console/console.h"
#include "core/console_output.h"
#include "core/paths.h"
#include "model/model.h"
#include "platform/platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// 2 x 2 pixels, rows from the top: red, green / blue, white.
const std::vector<uint8_t> kPixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

enum class Kind { Png, Jpeg, Tga };

std::string encoded(Kind kind) {
    std::string out;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    if (kind == Kind::Png) stbi_write_png_to_func(append, &out, 2, 2, 4, kPixels.data(), 8);
    else if (kind == Kind::Jpeg) stbi_write_jpg_to_func(append, &out, 2, 2, 4, kPixels.data(), 100);
    else stbi_write_tga_to_func(append, &out, 2, 2, 4, kPixels.data());
    return out;
}

std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? uint8_t(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? alphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// A triangle with one material; texture: "" for none, else the texture's RelativeFilename, and
// with content the video's embedded bytes.
std::string fbxText(const std::string& texture, const std::string& content = {}) {
    std::string text = R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
Objects:  {
	Geometry: 300, "Geometry::Tri", "Mesh" {
		Vertices: *9 {
			a: 0,0,0,1,0,0,0,1,0
		}
		PolygonVertexIndex: *3 {
			a: 0,1,-3
		}
	}
	Model: 100, "Model::Tri", "Mesh" {
	}
	Material: 400, "Material::Skin", "" {
		Properties70:  {
			P: "DiffuseColor", "Color", "", "A",0.2,0.4,0.6
			P: "DiffuseFactor", "Number", "", "A",0.5
		}
	}
)";
    if (!texture.empty()) {
        text += "\tTexture: 500, \"Texture::SkinImage\", \"\" {\n\t\tFileName: \"C:\\\\elsewhere\\\\" + texture +
                "\"\n\t\tRelativeFilename: \"" + texture + "\"\n\t}\n";
        if (!content.empty()) {
            // Split in two separately padded strings, as some writers do.
            const std::string half = content.substr(0, content.size() / 2);
            text += "\tVideo: 600, \"Video::SkinImage\", \"Clip\" {\n\t\tContent: , \"" + base64(half) + "\",\"" +
                    base64(content.substr(half.size())) + "\"\n\t}\n";
        }
    }
    text += "}\nConnections:  {\n\tC: \"OO\",100,0\n\tC: \"OO\",300,100\n\tC: \"OO\",400,100\n";
    if (!texture.empty()) text += "\tC: \"OP\",500,400, \"DiffuseColor\"\n";
    if (!content.empty()) text += "\tC: \"OO\",600,500\n";
    return text + "}\n";
}

class ModelMaterials : public ::testing::Test {
protected:
    test::TempFile base{"", "unused"};
    void SetUp() override {
        console::devConsole = console::DevConsole{};
        core::consoleOutput = core::ConsoleOutput{};
        core::baseFolder = base.folder.wstring();
        fs::create_directories(base.folder / "Models");
        model::loadStartingFiles();
    }
    void TearDown() override { core::baseFolder.clear(); }
    void write(const std::string& name, const std::string& bytes) const {
        fs::create_directories((base.folder / "Models" / name).parent_path());
        std::ofstream(base.folder / "Models" / name, std::ios::binary) << bytes;
    }
    static std::wstring logText() {
        std::wstring all;
        for (const auto& line : core::consoleOutput.outputLines) all += line + L"\n";
        return all;
    }
};

// A PNG whose header claims more pixels a side than a texture may have (and no pixel data).
std::string oversizedPng() {
    std::string png = encoded(Kind::Png);
    // IHDR's width sits at bytes 16-19, big-endian; its CRC no longer matches, which the size
    // check must come before.
    png[16] = 0, png[17] = 0, png[18] = 0x23, png[19] = 0x28;  // 9000
    return png.substr(0, 33);
}

TEST_F(ModelMaterials, ColourTextureAndUnusableImages) {
    struct Case {
        const char* what;
        std::string texture;   // RelativeFilename
        std::string embedded;  // the video's bytes
        std::string fileName;  // written beside the model
        std::string fileBytes;
        bool decoded;
        const wchar_t* logged;  // in the warning; null: no warning
    } cases[] = {
        {"colour alone", "", "", "", "", false, nullptr},
        {"embedded PNG", "skin.png", encoded(Kind::Png), "", "", true, nullptr},
        {"PNG by its relative path", "textures/skin.png", "", "textures/skin.png", encoded(Kind::Png), true, nullptr},
        {"TGA by its name alone", "gone/skin.tga", "", "skin.tga", encoded(Kind::Tga), true, nullptr},
        {"JPEG", "skin.jpg", "", "skin.jpg", encoded(Kind::Jpeg), true, nullptr},
        {"missing file", "nowhere.png", "", "", "", false, L"'nowhere.png'"},
        {"broken file", "broken.png", "", "broken.png", "\x89PNG\r\n\x1a\nnot really", false, L"'broken.png'"},
        {"broken embedded image", "skin.png", std::string("GIF89a") + std::string(30, 'x'), "", "", false,
         L"'skin.png'"},
        {"oversized image", "huge.png", "", "huge.png", oversizedPng(), false, L"above the limit of 8192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::consoleOutput = core::ConsoleOutput{};
        write("tri.fbx", fbxText(c.texture, c.embedded));
        if (!c.fileName.empty()) write(c.fileName, c.fileBytes);
        model::Model m;
        m.load({1, 1, 1}, L"tri.fbx");
        const model::MeshMaterial& material = m.mesh.material;
        ASSERT_TRUE(material.present);
        EXPECT_EQ(material.name, L"Skin");
        // DiffuseColor x DiffuseFactor, whether or not the image could be used.
        EXPECT_FLOAT_EQ(material.colour.x, 0.1f);
        EXPECT_FLOAT_EQ(material.colour.y, 0.2f);
        EXPECT_FLOAT_EQ(material.colour.z, 0.3f);
        EXPECT_EQ(material.embedded, !c.embedded.empty());
        EXPECT_EQ(material.textureName, platform::fromUtf8(c.texture));
        const std::wstring text = logText();
        if (c.decoded) {
            ASSERT_TRUE(material.image);
            const model::TextureImage& image = *material.image;
            ASSERT_EQ(image.texels.size(), 16u);
            EXPECT_EQ(image.width, 2u);
            EXPECT_EQ(image.height, 2u);
            // The top-left texel is red (JPEG within its loss), the bottom-left one blue.
            EXPECT_GT(image.texels[0], 200);
            EXPECT_LT(image.texels[1], 60);
            EXPECT_GT(image.texels[2 * 4 + 2], 200);
        } else {
            EXPECT_FALSE(material.image);
        }
        if (c.logged) {
            EXPECT_NE(text.find(c.logged), std::wstring::npos) << platform::toUtf8(text);
            EXPECT_NE(text.find(L"drawn in the material's colour"), std::wstring::npos) << platform::toUtf8(text);
        } else {
            EXPECT_EQ(text.find(L"texture"), std::wstring::npos) << platform::toUtf8(text);
        }
        if (!c.fileName.empty()) fs::remove(base.folder / "Models" / c.fileName);
    }
}

// A mesh without material is drawn as before: no material, no log.
TEST_F(ModelMaterials, AMeshWithoutMaterialHasNone) {
    core::baseFolder = platform::fromUtf8(std::string(BRIMVALE_FIXTURES) + "/fbx");
    model::Model m;
    m.load({1, 1, 1}, L"triangle.fbx");
    EXPECT_FALSE(m.mesh.material.present);
    EXPECT_FALSE(m.mesh.material.image);
}

// The test humanoid's two meshes share one material with an embedded texture of four bands.
TEST_F(ModelMaterials, TheHumanoidCarriesItsEmbeddedTexture) {
    core::baseFolder = platform::fromUtf8(std::string(BRIMVALE_FIXTURES) + "/characters");
    model::Model m;
    m.load({1, 1, 1}, L"hero.fbx", true);
    ASSERT_EQ(m.extraMeshes.size(), 1u);
    for (const model::MeshData* mesh : {&m.mesh, &m.extraMeshes[0].mesh}) {
        const model::MeshMaterial& material = mesh->material;
        EXPECT_EQ(material.name, L"HeroSkin");
        EXPECT_TRUE(material.embedded);
        ASSERT_TRUE(material.image);
        ASSERT_EQ(material.image->width, 64u);
        ASSERT_EQ(material.image->height, 64u);
        // Top row yellow, bottom row red.
        const uint8_t* top = &material.image->texels[0];
        const uint8_t* bottom = &material.image->texels[63 * 64 * 4];
        EXPECT_TRUE(top[0] > 200 && top[1] > 180 && top[2] < 80);
        EXPECT_TRUE(bottom[0] > 200 && bottom[1] < 80 && bottom[2] < 80);
    }
    // Decoded once for both meshes (and so on the GPU once).
    EXPECT_EQ(m.mesh.material.image, m.extraMeshes[0].mesh.material.image);
}

TEST(DecodeImage, RefusesWhatIsNoImage) {
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    std::string reason;
    EXPECT_FALSE(model::decodeImage(nullptr, 0, rgba, w, h, reason));
    EXPECT_EQ(reason, "the image is empty");
    const std::string text = "hello";
    EXPECT_FALSE(model::decodeImage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), rgba, w, h, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(rgba.empty());
}

}  // namespace
