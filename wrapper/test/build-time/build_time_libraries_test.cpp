// The tool at build time, on the build JDK and on JDK 24 or later, on real
// JNI libraries from Debian: zstd-jni and sqlite-jdbc on the class path and
// the module path, alone and together, and under a recording with --jfr;
// JNA with a class it binds by direct mapping excluded; every Serializable
// class of the three with the same serialVersionUID. Each output run with
// the agent, without it, and compared with the original.

#include <regex>
#include <string>
#include <vector>

#include "../common/tool_kit.h"

namespace {

const std::string kJna = TOLVARIN_JNA;

class BuildTimeLibraries : public ToolTest {};

INSTANTIATE_TEST_SUITE_P(, BuildTimeLibraries, testing::ValuesIn(ToolJavas()), ToolJavaName);

// Debian's zstd-jni and sqlite-jdbc, alone and together, on the class path
// and on the module path.

TEST_P(BuildTimeLibraries, RealLibrariesRunAsTheOriginalsDoWithTheAgent) {
    const std::string dir = Scratch();
    for (const Library &library : kLibraries) {
        SCOPED_TRACE(library.name);
        const std::string wrapped = dir + "/" + library.file;
        Result original = Java({"-cp", kPrograms + ":" + library.jar, library.program});
        EXPECT_EQ(original.out, library.results);
        EXPECT_EQ(original.err, "");
        ASSERT_EQ(original.status, 0);
        Result originalModule = Java({"-p", library.jar, "--add-modules", "ALL-MODULE-PATH", "-cp", kPrograms,
                                      library.program});
        EXPECT_EQ(originalModule.out, library.results);

        Wrapped(library.jar, wrapped);
        Result classPath = Java({kAgent, "-cp", kPrograms + ":" + wrapped, library.program});
        EXPECT_EQ(classPath.out, std::string(kConfirmed) + library.results);
        ExpectReport(classPath.err, {library.file});
        EXPECT_EQ(classPath.status, 0);

        Result modulePath = Java({kAgent, "-p", wrapped, "--add-modules", "ALL-MODULE-PATH", "-cp", kPrograms,
                                  library.program});
        EXPECT_EQ(modulePath.out, std::string(kConfirmed) + library.results);
        ExpectReport(modulePath.err, {library.module});
        EXPECT_EQ(modulePath.status, 0);

        Result none = Java({"-cp", kPrograms + ":" + wrapped, library.program});
        EXPECT_EQ(none.out, "");
        EXPECT_NE(none.err.find(kNotLoaded), std::string::npos) << none.err;
        EXPECT_EQ(none.status, 1);
    }

    // Both wrapped jars in one VM, as automatic modules: two blocks.
    const std::vector<std::string> both = {"--add-modules", "ALL-MODULE-PATH", "-cp", kPrograms,
                                           "org.example.libraries.Both"};
    Result originals = Java(Concat({"-p", kZstd + ":" + kSqlite}, both));
    EXPECT_EQ(originals.out, kLibraries[0].results + kLibraries[1].results);
    EXPECT_EQ(originals.status, 0) << originals.err;
    Result together = Java(Concat({kAgent, "-p", dir + "/zstd-jni.jar:" + dir + "/sqlite-jdbc.jar"}, both));
    EXPECT_EQ(together.out, std::string(kConfirmed) + kLibraries[0].results + kLibraries[1].results);
    ExpectReport(together.err, {"sqlite.jdbc", "zstd.jni"});
    EXPECT_EQ(together.status, 0);
}

// --jfr on a real library: its calls in a recording, with their durations.

TEST_P(BuildTimeLibraries, RealLibraryCallsAppearInARecordingWithJfr) {
    const std::string dir = Scratch(), wrapped = dir + "/zstd-jni.jar", recording = dir + "/zstd.jfr";
    Wrapped(kZstd, wrapped, {"--jfr"});
    Result run = Java({kAgent, "-XX:StartFlightRecording:filename=" + recording + ",settings=" TOLVARIN_JFC, "-cp",
                       kPrograms + ":" + wrapped, "org.example.libraries.Zstd"});
    EXPECT_NE(run.out.find(kLibraries[0].results), std::string::npos) << run.out;
    ExpectReport(run.err, {"zstd-jni.jar"});
    EXPECT_EQ(run.status, 0);
    Result events = Java({"-cp", kBin + "/sleeper.jar", "NativeCallEvents", recording, "durations"});
    EXPECT_NE(events.out.find("com.github.luben.zstd.ZstdCompressCtx.compressByteArray0([BII[BII)J on main: 1\n"),
              std::string::npos)
        << events.out;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(events.out, counts, std::regex("\n([0-9]+) events, ([0-9]+) with the wrapper on top "
                                                                 "of the stack\n([0-9]+) lasted longer than 0\n$")))
        << events.out;
    EXPECT_GT(std::stoi(counts[1]), 5);
    EXPECT_EQ(counts[2], counts[1]);
    EXPECT_GT(std::stoi(counts[3]), 0);
}

// JNA: its own natives wrap; a class it binds by direct mapping must be
// left alone.

TEST_P(BuildTimeLibraries, JnaDirectMappingRunsWhenItsClassIsExcluded) {
    const std::string dir = Scratch();
    Result original = Java({"-cp", kFx + "/direct.jar:" + kJna, "org.example.jna.Direct"});
    EXPECT_EQ(original.out, "jna direct: getpid() matches\n");
    ASSERT_EQ(original.status, 0) << original.err;

    Wrapped(kJna, dir + "/jna.jar");
    Result excluded = Wrap({"--exclude", "org.example.jna.Direct", kFx + "/direct.jar", dir + "/direct.jar"});
    EXPECT_EQ(excluded.out, "NativeWrapper: wrapped 0 native methods into " + dir + "/direct.jar\n");
    EXPECT_EQ(excluded.err, "");
    Result agent = Java({kAgent, "-cp", dir + "/direct.jar:" + dir + "/jna.jar", "org.example.jna.Direct"});
    EXPECT_EQ(agent.out, std::string(kConfirmed) + "jna direct: getpid() matches\n");
    ExpectReport(agent.err, {"jna.jar"});
    EXPECT_EQ(agent.status, 0);

    // The control: renamed, the direct-mapped native finds no C function.
    Wrapped(kFx + "/direct.jar", dir + "/direct-renamed.jar");
    Result renamed = Java({kAgent, "-cp", dir + "/direct-renamed.jar:" + dir + "/jna.jar", "org.example.jna.Direct"});
    EXPECT_NE(renamed.err.find("undefined symbol: zorvek_lumtrax_getpid"), std::string::npos) << renamed.err;
    EXPECT_EQ(renamed.status, 1);
}

// Serialization: every Serializable class of the libraries keeps its
// serialVersionUID when wrapped (SerialCheck compares each with the original).
TEST_P(BuildTimeLibraries, RealLibrariesKeepEverySerialVersionUid) {
    const std::string dir = Scratch();
    for (const std::string &jar : {kJna, kZstd, kSqlite}) {
        SCOPED_TRACE(jar);
        const std::string wrapped = dir + "/" + jar.substr(jar.rfind('/') + 1);
        Wrapped(jar, wrapped);
        Result check = Java({"-cp", kPrograms, "org.example.serial.SerialCheck", jar, wrapped});
        EXPECT_TRUE(std::regex_match(check.out, std::regex("[1-9][0-9]* Serializable classes, 0 with another "
                                                           "serialVersionUID\n")))
            << check.out;
        EXPECT_EQ(check.status, 0);
    }
}

}  // namespace
