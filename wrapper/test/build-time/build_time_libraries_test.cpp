// The tool at build time, on the build JDK and on JDK 24 or later, on real
// JNI libraries from Debian: zstd-jni and sqlite-jdbc on the class path and
// the module path, alone and together, and under a recording with --jfr;
// JNA with a class it binds by direct mapping left alone, excluded or not,
// beside a class of ordinary JNI natives; JNR-FFI with jffi wrapped; HDF5's
// and VTK's bindings with their calls counted exactly; every
// Serializable class of the three with the same serialVersionUID. Each
// output run with the agent, without it, and compared with the original.

#include <regex>
#include <string>
#include <vector>

#include "../common/tool_kit.h"

namespace {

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

// HDF5's and VTK's bindings (1,236 natives in two classes; 47,101 in
// 2,600): every native of the jar wrapped, no class left as it was (the tool
// would name it), and the program of each prints what the original prints,
// each native it calls counted exactly.

TEST_P(BuildTimeLibraries, LargeLibrariesRunAsTheOriginalsDoCountedExactly) {
    if (!LargeLibrariesHere()) GTEST_SKIP() << "no HDF5 or VTK";
    const std::string dir = Scratch();
    for (const LargeLibrary &library : kLargeLibraries) {
        SCOPED_TRACE(library.name);
        Result original = RunLarge(GetParam().java, library, library.jar, dir);
        EXPECT_EQ(original.out, library.results);
        EXPECT_EQ(original.err, "");
        ASSERT_EQ(original.status, 0);

        const std::string file = library.jar.substr(library.jar.rfind('/') + 1), wrapped = dir + "/" + file;
        Result wrap = Wrap({library.jar, wrapped});
        EXPECT_EQ(wrap.out, "NativeWrapper: wrapped " + std::to_string(library.natives) + " native methods into " +
                                wrapped + "\n");
        EXPECT_EQ(wrap.err, "");
        ASSERT_EQ(wrap.status, 0);

        Result agent = RunLarge(GetParam().java, library, wrapped, dir, {kAgent});
        EXPECT_EQ(agent.out, std::string(kConfirmed) + original.out);
        ExpectLargeReport(agent.err, library, file);
        EXPECT_EQ(agent.status, 0);
    }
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

    // Not excluded, it is left alone all the same (renamed, its native would find no C function), and named once.
    Result byDefault = Wrap({kFx + "/direct.jar", dir + "/direct-default.jar"});
    EXPECT_EQ(byDefault.out, "NativeWrapper: wrapped 0 native methods into " + dir + "/direct-default.jar\n");
    EXPECT_EQ(byDefault.err, "NativeWrapper: " + std::string(kBoundByJna) + ": org.example.jna.Direct in " + kFx +
                                 "/direct.jar\n");
    EXPECT_EQ(byDefault.status, 0);
    Result left = Java({kAgent, "-cp", dir + "/direct-default.jar:" + dir + "/jna.jar", "org.example.jna.Direct"});
    EXPECT_EQ(left.out, std::string(kConfirmed) + "jna direct: getpid() matches\n");
    ExpectReport(left.err, {"jna.jar"});
    EXPECT_EQ(left.status, 0);
}

// One jar with a class of JNA's direct mapping and one of ordinary JNI
// natives, on this JDK: the first left alone and named once, the second
// wrapped and counted exactly; the program prints as the original does.
TEST_P(BuildTimeLibraries, BesideADirectMappedClassOrdinaryNativesAreWrapped) {
    const std::string dir = Scratch(), wrapped = dir + "/jna-mixed.jar";
    const std::vector<std::string> vm = {GetParam().java, "--enable-native-access=ALL-UNNAMED",
                                         "-Djava.library.path=" + kFx};
    const std::vector<std::string> program = {"org.example.jnamixed.Mixed"};
    Result original = RunToEnd(Concat(vm, Concat({"-cp", kJnaMixed + ":" + kJna}, program)));
    EXPECT_EQ(original.out, "direct: getpid() matches\njni: twice 1 + 2 + 3 = 12\n");
    EXPECT_EQ(original.err, "");
    ASSERT_EQ(original.status, 0);

    Result wrap = Wrap({kJnaMixed, wrapped});
    EXPECT_EQ(wrap.out, "NativeWrapper: wrapped 1 native methods into " + wrapped + "\n");
    EXPECT_EQ(wrap.err, "NativeWrapper: " + std::string(kBoundByJna) + ": org.example.jnamixed.Pid in " + kJnaMixed +
                            "\n");
    ASSERT_EQ(wrap.status, 0);

    Result agent = RunToEnd(Concat(vm, Concat({kAgent, "-cp", wrapped + ":" + kJna}, program)));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + original.out);
    EXPECT_EQ(agent.err, "native calls in jna-mixed.jar:\n"
                         "      3  org.example.jnamixed.Twice.twice(int)\n"
                         "native calls: 3 calls, to 1 native of 1 wrapped\n");
    EXPECT_EQ(agent.status, 0);
}

// JNR-FFI binds the natives of the classes it generates by name through
// jffi's RegisterNatives, which tries the prefix: with jffi wrapped, a JNR
// program runs as the original does, and jffi's own natives are counted.
TEST_P(BuildTimeLibraries, JnrRunsWithJffiWrapped) {
    const std::string dir = Scratch(), jnr = TOLVARIN_JNR, jffi = TOLVARIN_JFFI;
    const std::vector<std::string> vm = {GetParam().java, "--enable-native-access=ALL-UNNAMED",
                                         "-Djava.library.path=" TOLVARIN_DEBIAN_JNI};
    Result original = RunToEnd(Concat(vm, {"-cp", kPrograms + ":" + jnr, "org.example.libraries.Jnr"}));
    EXPECT_EQ(original.out, "jnr: getpid() matches\n");
    ASSERT_EQ(original.status, 0) << original.err;

    Wrapped(jffi, dir + "/jffi.jar");
    // The wrapped jffi before Debian's on the class path.
    Result agent = RunToEnd(Concat(vm, {kAgent, "-cp", kPrograms + ":" + dir + "/jffi.jar:" + jnr,
                                        "org.example.libraries.Jnr"}));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + original.out);
    // But for what the VM says of jffi's use of Unsafe (25 and later, naming the jar), the report alone.
    const std::regex warning("WARNING: [^\n]*\n");
    EXPECT_EQ(std::regex_replace(original.err, warning, ""), "");
    ExpectReport(std::regex_replace(agent.err, warning, ""), {"jffi.jar"});
    EXPECT_NE(agent.err.find("  com.kenai.jffi.Foreign.registerNatives(Class, long, int)\n"), std::string::npos)
        << agent.err;
    EXPECT_EQ(agent.status, 0);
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
