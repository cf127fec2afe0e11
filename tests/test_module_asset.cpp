// The show's music module, read by two independent module readers, and the
// tool that writes it from its score.

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kModulePath = TESSARINE_ASSETS "/vortan_9.mod";
const std::string kScorePath = TESSARINE_ASSETS "/vortan_9.score";
const std::string kTool = TESSARINE_BUILD_DIR "/compose_module";

constexpr double kShortest = 75.0;  // seconds before the song loops
constexpr double kLongest = 95.0;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Slots (1..31) whose header gives the sample a length, read from the file
// itself so that neither reader decides what counts as a sample.
std::set<int> SlotsWithData(const std::vector<std::uint8_t>& module) {
    std::set<int> slots;
    for (int s = 0; s < 31; ++s) {
        const std::size_t at = 20 + 30 * s + 22;
        if (at + 1 < module.size() && (module[at] | module[at + 1]) != 0) slots.insert(s + 1);
    }
    return slots;
}

class ModuleAsset : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = ReadBytes(kModulePath);
        ASSERT_GT(module_.size(), 1084u) << kModulePath;
        ASSERT_EQ(std::string(module_.begin() + 1080, module_.begin() + 1084), "M.K.");
        slots_ = SlotsWithData(module_);
        ASSERT_FALSE(slots_.empty());
    }
    std::vector<std::uint8_t> module_;
    std::set<int> slots_;
};

TEST_F(ModuleAsset, LibopenmptReadsItWithoutWarnings) {
    std::ostringstream log;
    openmpt::module mod(module_, log);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(mod.get_metadata("warnings"), "");
    EXPECT_EQ(mod.get_num_channels(), 4);
    EXPECT_GE(mod.get_duration_seconds(), kShortest);
    EXPECT_LE(mod.get_duration_seconds(), kLongest);

    std::set<int> played;
    for (std::int32_t o = 0; o < mod.get_num_orders(); ++o) {
        const std::int32_t pattern = mod.get_order_pattern(o);
        for (std::int32_t r = 0; r < mod.get_pattern_num_rows(pattern); ++r) {
            for (std::int32_t c = 0; c < mod.get_num_channels(); ++c) {
                const int instrument = mod.get_pattern_row_channel_command(pattern, r, c, openmpt::module::command_instrument);
                if (instrument != 0) played.insert(instrument);
            }
        }
    }
    EXPECT_EQ(played, slots_);
}

TEST_F(ModuleAsset, LibxmpReadsTheSameSong) {
    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(context, module_.data(), static_cast<long>(module_.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(context, &info);
    const xmp_module& mod = *info.mod;

    EXPECT_EQ(mod.chn, 4);
    ASSERT_GE(info.num_sequences, 1);
    const double seconds = info.seq_data[0].duration / 1000.0;
    EXPECT_GE(seconds, kShortest);
    EXPECT_LE(seconds, kLongest);
    std::ostringstream log;
    EXPECT_NEAR(seconds, openmpt::module(module_, log).get_duration_seconds(), 0.1);

    std::set<int> withData;
    for (int i = 0; i < mod.ins; ++i) {
        if (mod.xxi[i].nsm > 0 && mod.xxs[mod.xxi[i].sub[0].sid].len > 0) withData.insert(i + 1);
    }
    EXPECT_EQ(withData, slots_);

    std::set<int> played;
    for (int o = 0; o < mod.len; ++o) {
        const xmp_pattern& pattern = *mod.xxp[mod.xxo[o]];
        for (int c = 0; c < mod.chn; ++c) {
            const xmp_track& track = *mod.xxt[pattern.index[c]];
            for (int r = 0; r < track.rows; ++r) {
                if (track.event[r].ins != 0) played.insert(track.event[r].ins);
            }
        }
    }
    EXPECT_EQ(played, slots_);

    xmp_release_module(context);
    xmp_free_context(context);
}

// Runs the tool; returns its exit status and leaves its error text in `errors`.
int RunTool(const std::string& score, const std::string& out, std::string& errors) {
    const std::string errorFile = out + ".err";
    const std::string command = "'" + kTool + "' '" + score + "' '" + out + "' 2>'" + errorFile + "'";
    const int status = std::system(command.c_str());
    const std::vector<std::uint8_t> text = ReadBytes(errorFile);
    errors.assign(text.begin(), text.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ComposeModule : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("compose_module_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(ComposeModule, ReproducesTheCommittedModule) {
    std::string errors;
    ASSERT_EQ(RunTool(kScorePath, Path("again.mod"), errors), 0) << errors;
    const std::vector<std::uint8_t> again = ReadBytes(Path("again.mod"));
    const std::vector<std::uint8_t> committed = ReadBytes(kModulePath);
    ASSERT_EQ(again.size(), committed.size());
    EXPECT_TRUE(again == committed) << "assets/vortan_9.mod is stale: regenerate it from assets/vortan_9.score";
}

TEST_F(ComposeModule, RejectsBadScoresWithoutWritingAModule) {
    struct Case {
        const char* fault;
        const char* sample;
        const char* cells;
        const char* more;
    };
    const Case cases[] = {
        {"none", "sample 1 k kick C-3 64 \"thud\"", "k . . . C-2 . . .", ""},
        {"unknown voice", "sample 1 k gong C-3 64 \"thud\"", "k . . .", ""},
        {"home note out of range", "sample 1 k kick C-4 64 \"thud\"", "k . . .", ""},
        {"volume above 64", "sample 1 k kick C-3 65 \"thud\"", "k . . .", ""},
        {"name of 23 characters", "sample 1 k kick C-3 64 \"abcdefghijklmnopqrstuvw\"", "k . . .", ""},
        {"track of 5 rows", "sample 1 k kick C-3 64 \"thud\"", "k . . . .", ""},
        {"note above B-3", "sample 1 k kick C-3 64 \"thud\"", "C-4 . . .", ""},
        {"short effect", "sample 1 k kick C-3 64 \"thud\"", "k+C4 . . .", ""},
        {"sample never played", "sample 1 k kick C-3 64 \"thud\"\nsample 2 s snare C-3 64 \"snap\"", "k . . .", ""},
        {"pattern never played", "sample 1 k kick C-3 64 \"thud\"", "k . . .", "pattern q t - - -\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string score = Path("case.score");
        const std::string out = Path("case.mod");
        std::filesystem::remove(out);
        std::ofstream(score) << c.sample << "\ntrack t k\n  " << c.cells << "\nend\npattern p t - - -\n" << c.more << "order p\n";
        std::string errors;
        const int status = RunTool(score, out, errors);
        if (std::string(c.fault) == "none") {
            EXPECT_EQ(status, 0) << errors;
            EXPECT_TRUE(std::filesystem::exists(out));
        } else {
            EXPECT_NE(status, 0);
            EXPECT_NE(errors, "");
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

}  // namespace
