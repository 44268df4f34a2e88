// The tree `cmake --install` makes: every installed program has a manual page compressed as
// Debian wants it (gzip -9n), both desktop entries start an installed program and name an icon
// that exists as SVG and as PNG at the usual hicolor sizes, and the copyright file is in the
// machine-readable format with the MIT (Expat) licence.

#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace zuv::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers that index into the result
// check its size first.
std::string ReadFile(const fs::path& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The [Desktop Entry] group's keys.
std::map<std::string, std::string> DesktopKeys(const std::string& Text)
{
    std::map<std::string, std::string> keys;
    std::istringstream in(Text);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            // Any other group header switches collecting off, so an Exec or Name key in a later
            // group cannot overwrite the one from the main entry.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them. A key that occurs
        // twice keeps its last value.
        const auto eq = line.find('=');
        if (inEntry && eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// Each byte goes through unsigned char because a plain char may be signed, and a byte from 80 hex
// up would then turn negative. The bytes 00 00 01 00 give 256. The caller makes sure that at + 3
// lies inside the string.
std::uint32_t BigEndian32(const std::string& b, std::size_t at)
{
    return (std::uint32_t{static_cast<unsigned char>(b[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 8) | std::uint32_t{static_cast<unsigned char>(b[at + 3])};
}

// The install runs once for the whole suite and the tests only read the resulting tree, so they do
// not depend on each other's order.
class InstallTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = "/tmp/zuv-install-test-XXXXXX";
        // mkdtemp writes the chosen name over the X characters in place, so Prefix can take the
        // pattern only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Prefix = pattern;
        // The prefix given here replaces the configured one, which keeps the install inside the
        // temporary folder.
        const TToolResult r = RunTool(ZUV_CMAKE_COMMAND, {"--install", ZUV_BUILD_DIR, "--prefix", Prefix.string()});
        ASSERT_EQ(r.ExitStatus, 0) << r.Out << r.Err;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed clean-up does not fail the
        // suite.
        fs::remove_all(Prefix, ec);
    }
    static fs::path Prefix;
};

fs::path InstallTree::Prefix;

TEST_F(InstallTree, EveryProgramHasAManualPageCompressedWithoutNameOrTime)
{
    std::vector<fs::path> programs;
    // Iterating a missing folder would throw; with this check the list stays empty and the
    // expected names below are reported one by one.
    if (fs::is_directory(Prefix / "bin"))
        for (const auto& e : fs::directory_iterator(Prefix / "bin"))
            programs.push_back(e.path().filename());
    // The page check runs over what was found, so a newly installed program is covered without an
    // edit here. This fixed list catches the opposite case, a program that is no longer installed.
    for (const char* expected : {"zuv-filter-demo", "zuv-design", "zuv-emulator", "zuv-rtl-sim", "zuv-ctl"})
        EXPECT_NE(std::find(programs.begin(), programs.end(), fs::path(expected)), programs.end()) << expected;
    // The helpers zuv-emulator runs in its place are no commands of their own: their pages are
    // in section 8, as Debian wants for programs outside the user's path, and none in section 1.
    std::vector<std::pair<fs::path, std::string>> pages;
    for (const fs::path& program : programs)
        pages.emplace_back(program, "1");
    std::vector<fs::path> helpers;
    for (const auto& e : fs::directory_iterator(Prefix / "libexec"))
        helpers.push_back(e.path().filename());
    for (const char* expected : {"zuv-emulator-live", "zuv-emulator-headless"})
        EXPECT_NE(std::find(helpers.begin(), helpers.end(), fs::path(expected)), helpers.end()) << expected;
    for (const fs::path& helper : helpers) {
        EXPECT_FALSE(fs::exists(Prefix / "share/man/man1" / (helper.string() + ".1.gz"))) << helper;
        pages.emplace_back(helper, "8");
    }

    for (const auto& [program, section] : pages) {
        const fs::path page = Prefix / ("share/man/man" + section) / (program.string() + "." + section + ".gz");
        ASSERT_TRUE(fs::is_regular_file(page)) << page << ": write data/man/" << program.string() << "." << section
                                               << " and list it in data/CMakeLists.txt";
        const std::string gz = ReadFile(page);
        // A gzip file has at least a 10-byte header and an 8-byte trailer. Stopping here also
        // keeps the indexing below inside the string.
        ASSERT_GE(gz.size(), 18u) << page;
        // RFC 1952 header: magic 1F 8B, method 8 (deflate), flags, mtime (4 bytes), extra flags.
        EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1Fu) << page;
        EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8Bu) << page;
        EXPECT_EQ(gz[2], 8) << page;
        // Bit 3 of the flags says that a file name follows the header; gzip -n leaves it clear.
        EXPECT_EQ(gz[3] & 0x08, 0) << page << ": the original file name is stored";
        // Bytes 4 to 7 hold the modification time, and zero means none is stored, so the same page
        // compresses to the same bytes on each build.
        EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << page << ": a time stamp is stored";
        // The extra flags byte is 2 when the compressor used its slowest, strongest setting.
        EXPECT_EQ(gz[8], 2) << page << ": not compressed with the best compression (-9)";
    }
}

TEST_F(InstallTree, DesktopEntriesStartInstalledProgramsWithAnIconAtEverySize)
{
    const std::map<std::string, std::string> expectedExec = {{"zuv-filter-demo.desktop", "zuv-filter-demo"},
                                                              {"zuv-emulator.desktop", "zuv-emulator --play"}};
    std::set<std::string> icons;
    for (const auto& [file, exec] : expectedExec) {
        const fs::path path = Prefix / "share/applications" / file;
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        // Not const, because operator[] inserts an empty value for a missing key; a missing key
        // therefore fails the checks below like an empty one.
        auto keys = DesktopKeys(ReadFile(path));
        EXPECT_EQ(keys["Type"], "Application") << file;
        EXPECT_FALSE(keys["Name"].empty()) << file;
        EXPECT_EQ(keys["Exec"], exec) << file;
        // Cuts the arguments off: "zuv-emulator --play" gives "zuv-emulator". Without a blank,
        // find returns npos and the whole text is kept.
        const std::string program = exec.substr(0, exec.find(' '));
        EXPECT_TRUE(fs::is_regular_file(Prefix / "bin" / program)) << exec;
        const std::string icon = keys["Icon"];
        ASSERT_FALSE(icon.empty()) << file;
        EXPECT_TRUE(icons.insert(icon).second) << file << " shares its icon " << icon;
        EXPECT_TRUE(fs::is_regular_file(Prefix / "share/icons/hicolor/scalable/apps" / (icon + ".svg"))) << icon;
        for (std::uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
            const std::string dir = std::to_string(size) + "x" + std::to_string(size);
            const fs::path png = Prefix / "share/icons/hicolor" / dir / "apps" / (icon + ".png");
            const std::string b = ReadFile(png);
            // The first 24 bytes hold everything checked here: the signature (8), the chunk length
            // (4), the chunk type (4), then width and height at offsets 16 and 20. A missing icon
            // reads as empty and stops here.
            ASSERT_GE(b.size(), 24u) << png;
            EXPECT_EQ(b.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8)) << png;
            EXPECT_EQ(b.substr(12, 4), "IHDR") << png;
            // Compares the size stored in the image with the one its folder promises, so a
            // 48-pixel picture placed under 64x64 fails.
            EXPECT_EQ(BigEndian32(b, 16), size) << png << ": width";
            EXPECT_EQ(BigEndian32(b, 20), size) << png << ": height";
        }
    }
}

TEST_F(InstallTree, CopyrightFileIsMachineReadableMit)
{
    const std::string text = ReadFile(Prefix / "share/doc/zuv-filter-demo/copyright");
    // Searching backwards from position 0 can match only at the very start, so the format line has
    // to be the first one.
    EXPECT_EQ(text.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    // The line breaks on both sides make this match a whole line and not a part of a longer one.
    EXPECT_NE(text.find("\nFiles: *\n"), std::string::npos);
    EXPECT_NE(text.find("\nLicense: Expat\n"), std::string::npos);
    EXPECT_NE(text.find("Copyright: 2026 ZUV Filter Demo developers"), std::string::npos);
    EXPECT_NE(text.find("Permission is hereby granted, free of charge"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(Prefix / "share/doc/zuv-filter-demo/changelog.gz"));
}

} // namespace
} // namespace zuv::test
