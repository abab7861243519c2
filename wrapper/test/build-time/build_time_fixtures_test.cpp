// The tool at build time, on the build JDK and on JDK 24 or later, on
// fixtures of its own: a modular jar, a signed jar, a Serializable class, a
// class wrapped without the jar its initializer names, libraries built for
// Java 8 and 11 run there, --exclude's patterns (Exclude, on the build JDK),
// the output's kind by its name and the current folder as output, javac
// against a wrapped jar; and what it refuses, in one line with nothing
// written: a truncated class, a full disk, a file name the locale cannot
// read. Each output run with the agent, without it, and compared with the
// original.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "../common/tool_kit.h"

namespace {

const std::string kJdkBin = TOLVARIN_JDK_BIN;

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

bool IsFolder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class BuildTimeFixtures : public ToolTest {};

INSTANTIATE_TEST_SUITE_P(, BuildTimeFixtures, testing::ValuesIn(ToolJavas()), ToolJavaName);

// A modular jar on the module path: the hook lies in a package of the
// module, which the module's descriptor already lists.

TEST_P(BuildTimeFixtures, AModularJarRunsOnTheModulePath) {
    const std::string dir = Scratch(), wrapped = dir + "/modular.jar";
    const std::vector<std::string> run = {"-Djava.library.path=" + kFx, "--enable-native-access=ALL-UNNAMED", "-p"};
    const std::string main = "org.example.natives/org.example.natives.api.Calc";
    const char results[] = "twice(21) = 42\nsquare(5) = 25\n";
    Result original = Java(Concat(run, {kFx + "/modular.jar", "-m", main}));
    EXPECT_EQ(original.out, results);
    EXPECT_EQ(original.err, "");
    ASSERT_EQ(original.status, 0);

    Wrapped(kFx + "/modular.jar", wrapped);
    Result agent = Java(Concat(Concat({kAgent}, run), {wrapped, "-m", main}));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + results);
    EXPECT_EQ(agent.err, "native calls in org.example.natives:\n" + Row(1, "org.example.natives.api.Calc.twice(int)") +
                             Row(1, "org.example.natives.internal.Secret.square(int)") + Totals(2, 2, 2));
    EXPECT_EQ(agent.status, 0);

    Result none = Java(Concat(run, {wrapped, "-m", main}));
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("java.lang.UnsatisfiedLinkError: "), std::string::npos) << none.err;
    EXPECT_NE(none.err.find(kNotLoaded), std::string::npos) << none.err;
    EXPECT_EQ(none.status, 1);

    // The module as it was: same name, packages, exports.
    Result before = RunToEnd({kJdkBin + "/jar", "--describe-module", "--file", kFx + "/modular.jar"});
    Result after = RunToEnd({kJdkBin + "/jar", "--describe-module", "--file", wrapped});
    EXPECT_EQ(after.out.substr(after.out.find('\n')), before.out.substr(before.out.find('\n')));
}

// javac compiling against a wrapped jar sees its classes as the original's:
// a call of a renamed native, or a use of the field the tool added, is
// refused in the same words as against the original ("cannot find symbol":
// both are synthetic, and javac leaves those out of the classes it reads),
// and the jar's own methods compile as before.
TEST_P(BuildTimeFixtures, JavacSeesAWrappedJarAsTheOriginal) {
    const std::string dir = Scratch(), javac = GetParam().java.substr(0, GetParam().java.rfind('/')) + "/javac";
    Wrapped(kSafety, dir + "/safety.jar");
    std::ofstream(dir + "/Renamed.java") << "class Renamed {\n"
                                            "    int call(org.example.safety.Visible visible) {\n"
                                            "        Object counters = org.example.safety.Visible.zorvek_lumtrax_calls$;\n"
                                            "        return visible.zorvek_lumtrax_value()\n"
                                            "               + org.example.safety.Visible.zorvek_lumtrax_add(2, 3);\n"
                                            "    }\n"
                                            "}\n";
    std::ofstream(dir + "/Own.java") << "class Own {\n"
                                        "    int call(org.example.safety.Visible visible) {\n"
                                        "        return visible.value() + org.example.safety.Visible.add(2, 3);\n"
                                        "    }\n"
                                        "}\n";
    for (const char *source : {"Renamed", "Own"}) {
        SCOPED_TRACE(source);
        const std::vector<std::string> compile = {javac, "-d", dir + "/out", dir + "/" + source + ".java", "-cp"};
        Result control = RunToEnd(Concat(compile, {kSafety}));
        Result wrapped = RunToEnd(Concat(compile, {dir + "/safety.jar"}));
        EXPECT_EQ(wrapped.err, control.err);
        EXPECT_EQ(wrapped.status, control.status);
        EXPECT_EQ(control.status, std::string(source) == "Own" ? 0 : 1) << control.err;
    }
    Result refused = RunToEnd({javac, "-d", dir + "/out", "-cp", dir + "/safety.jar", dir + "/Renamed.java"});
    EXPECT_TRUE(std::regex_search(refused.err, std::regex("(error: cannot find symbol\n[^]*){3}"))) << refused.err;
}

// --exclude's patterns, on excluded.jar: Outer and Outer$Nested, Other (all
// of org.example.excluded) and inner.Deeper, one native each.

struct Exclusion {
    const char *name;
    std::vector<std::string> patterns;
    int wrapped;
    std::string err;
};

const Exclusion kExclusions[] = {
    {"None", {}, 4, ""},
    {"AClassWithItsNestedOnes", {"org.example.excluded.Outer"}, 2, ""},
    {"ANestedClass", {"org.example.excluded.Outer$Nested"}, 3, ""},
    {"APackagesClasses", {"org.example.excluded.*"}, 1, ""},
    {"APackageAndItsSubpackages", {"org.example.excluded.**"}, 0, ""},
    {"ASubpackage", {"org.example.excluded.inner.*"}, 3, ""},
    {"Several", {"org.example.excluded.Other", "org.example.excluded.inner.**"}, 2, ""},
    {"APatternMatchingNothing", {"org.example.nothing.**"}, 4,
     "NativeWrapper: --exclude org.example.nothing.** matches no class in " + kFx + "/excluded.jar\n"},
    {"AClassNameIsNoPrefix", {"org.example.excluded.Out"}, 4,
     "NativeWrapper: --exclude org.example.excluded.Out matches no class in " + kFx + "/excluded.jar\n"},
};

void PrintTo(const Exclusion &exclusion, std::ostream *os) { *os << exclusion.name; }

class Exclude : public testing::TestWithParam<Exclusion> {};

TEST_P(Exclude, LeavesTheClassesItNames) {
    const std::string out = Scratch() + "/excluded.jar";
    std::vector<std::string> args = {"-jar", kTool};
    for (const std::string &pattern : GetParam().patterns) args = Concat(args, {"--exclude", pattern});
    Result result = Java(Concat(args, {kFx + "/excluded.jar", out}));
    EXPECT_EQ(result.out, "NativeWrapper: wrapped " + std::to_string(GetParam().wrapped) + " native methods into " +
                              out + "\n");
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(, Exclude, testing::ValuesIn(kExclusions),
                         [](const testing::TestParamInfo<Exclusion> &info) { return info.param.name; });

// A signed jar: the rewritten classes cannot keep the signature, so it goes,
// and the tool says so.

TEST_P(BuildTimeFixtures, ASignedJarLosesItsSignatureAndSaysSo) {
    const std::string dir = Scratch(), signed_jar = kFx + "/ids-signed.jar", out = dir + "/ids-signed.jar";
    const std::vector<std::string> run = {"-Djava.library.path=" + kBin, "--enable-native-access=ALL-UNNAMED",
                                          "-cp"};
    EXPECT_NE(RunToEnd({kJdkBin + "/jarsigner", "-verify", signed_jar}).out.find("jar verified."), std::string::npos);
    Result original = Java(Concat(run, {signed_jar, "ManyThreads"}));
    EXPECT_EQ(original.out, "8 threads made 2000000 calls: results right\n");

    Result wrapping = Wrap({signed_jar, out});
    EXPECT_EQ(wrapping.out, "NativeWrapper: wrapped 1 native methods into " + out + "\n");
    EXPECT_EQ(wrapping.err, "NativeWrapper: " + signed_jar + " was signed: its signature is removed, since the "
                            "rewritten classes cannot keep it (sign the output again if it must be signed)\n");
    EXPECT_EQ(wrapping.status, 0);
    Result agent = Java(Concat(Concat({kAgent}, run), {out, "ManyThreads"}));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + "8 threads made 2000000 calls: results right\n");
    EXPECT_EQ(agent.err, "native calls in ids-signed.jar:\n" + Row(2000000, "Ids.id(int)") + Totals(2000000, 1, 1));
    EXPECT_EQ(agent.status, 0);
    EXPECT_NE(RunToEnd({kJdkBin + "/jarsigner", "-verify", out}).out.find("jar is unsigned."), std::string::npos);
    EXPECT_EQ(RunToEnd({"unzip", "-p", out, "META-INF/MANIFEST.MF"}).out.find("Digest"), std::string::npos);

    // The control: with the old signature put back, the rewritten jar is refused.
    const std::string broken = dir + "/broken.jar", old = dir + "/old";
    ASSERT_EQ(system(("cp '" + out + "' '" + broken + "' && mkdir -p '" + old + "' && cd '" + old + "' && unzip -q '" +
                      signed_jar + "' 'META-INF/*' && zip -q '" + broken + "' META-INF/*")
                         .c_str()),
              0);
    Result refused = Java(Concat(Concat({kAgent}, run), {broken, "ManyThreads"}));
    EXPECT_NE(refused.err.find("java.lang.SecurityException: SHA-256 digest error for Ids.class"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out.find("results right"), std::string::npos) << refused.out;
}

// Serialization: a class that declares no serialVersionUID keeps the one
// the original had, so stored objects still read.

TEST_P(BuildTimeFixtures, StoredObjectsOfTheOriginalReadInTheWrappedClasses) {
    const std::string dir = Scratch(), wrapped = dir + "/stored.jar", file = dir + "/stored.ser";
    Result write = Java({"-cp", kFx + "/stored.jar", "org.example.stored.Stored", "write", file});
    ASSERT_EQ(write.out, "written\n") << write.err;
    Wrapped(kFx + "/stored.jar", wrapped);
    Result read = Java({"-cp", wrapped, "org.example.stored.Stored", "read", file});
    EXPECT_EQ(read.out, "read stored 3 0 2.5\n");
    // Its natives are wrapped and never called: the report says so.
    EXPECT_EQ(read.err, "native calls: none, of 3 natives wrapped\n");
    EXPECT_EQ(read.status, 0);
    for (const char *type : {"org.example.stored.Stored", "org.example.stored.Stored$Part"}) {
        Result before = RunToEnd({kJdkBin + "/serialver", "-classpath", kFx + "/stored.jar", type});
        Result after = RunToEnd({kJdkBin + "/serialver", "-classpath", wrapped, type});
        EXPECT_NE(before.out.find("serialVersionUID = "), std::string::npos) << before.out << before.err;
        EXPECT_EQ(after.out, before.out);
    }
    Result check = Java({"-cp", kPrograms, "org.example.serial.SerialCheck", kFx + "/stored.jar", wrapped});
    EXPECT_EQ(check.out, "2 Serializable classes, 0 with another serialVersionUID\n");
    EXPECT_EQ(check.status, 0);
}

// Refusals: one line naming the file, exit 1, nothing written.

TEST_P(BuildTimeFixtures, ATruncatedClassIsRefusedNamingIt) {
    const std::string out = Scratch() + "/out.jar";
    for (const auto &[input, named] : {std::pair<std::string, std::string>{kFx + "/truncated.jar",
                                                                            kFx + "/truncated.jar!/Ids.class"},
                                       {kFx + "/truncated", kFx + "/truncated/Ids.class"}}) {
        SCOPED_TRACE(input);
        Result result = Wrap({input, out});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "NativeWrapper: " + named + ": truncated class file (100 bytes)\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(Exists(out));
    }
}

// A full disk (a file-size limit stands in for it): the write fails, one line
// with the system's reason, and an existing output is as it was, with
// nothing left beside it.

TEST_P(BuildTimeFixtures, AFullDiskLeavesTheOutputAsItWas) {
    const std::string dir = Scratch();
    ASSERT_EQ(system(("echo old > '" + dir + "/out.jar' && mkdir '" + dir + "/out' && echo old > '" + dir +
                      "/out/notes.txt'")
                         .c_str()),
              0);
    for (const std::string &out : {dir + "/out.jar", dir + "/out"}) {
        SCOPED_TRACE(out);
        // 4 KiB: less than sqlite-jdbc's first native library.
        Result result = RunToEnd({"sh", "-c", "ulimit -f 4; exec \"$@\"", "sh", GetParam().java, "-jar", kTool, kSqlite,
                                  out});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("NativeWrapper: " + out + ": ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("File too large\n"), std::string::npos) << result.err;
        EXPECT_EQ(result.status, 1);
    }
    Result left = RunToEnd({"sh", "-c", "cd \"$0\" && find . | sort && cat out.jar out/notes.txt", dir});
    EXPECT_EQ(left.out, ".\n./out\n./out.jar\n./out/notes.txt\nold\nold\n");
}

// A folder's file name that the locale cannot decode is refused, not renamed.

TEST_P(BuildTimeFixtures, AFileNameTheLocaleCannotReadIsRefused) {
    const std::string dir = Scratch();
    ASSERT_EQ(system(("mkdir -p '" + dir + "/in' && cd '" + dir + "/in' && unzip -q '" + kBin +
                      "/ids.jar' && printf x > 'r\303\251sum\303\251.txt'")
                         .c_str()),
              0);
    Result result = RunToEnd({"env", "LC_ALL=C", GetParam().java, "-jar", kTool, dir + "/in", dir + "/out.jar"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "NativeWrapper: " + dir + "/in/r\\ufffd\\ufffdsum\\ufffd\\ufffd.txt: a file name this "
                          "locale cannot read (sun.jnu.encoding ANSI_X3.4-1968); run the tool under a UTF-8 locale\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(Exists(dir + "/out.jar"));
    // Under a UTF-8 locale the name is kept exactly.
    Result utf8 = RunToEnd({"env", "LC_ALL=C.UTF-8", GetParam().java, "-jar", kTool, dir + "/in", dir + "/out.jar"});
    EXPECT_EQ(utf8.status, 0) << utf8.err;
    std::ifstream jar(dir + "/out.jar", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(jar), {}};
    EXPECT_NE(bytes.find("r\303\251sum\303\251.txt"), std::string::npos);
}

// OUTPUT . and ./ are the current folder, as its absolute name is.

TEST_P(BuildTimeFixtures, TheCurrentFolderAsOutput) {
    const std::string dir = Scratch();
    for (const char *name : {".", "./"}) {
        SCOPED_TRACE(name);
        Result result = RunToEnd({"sh", "-c", "mkdir -p \"$0\" && cd \"$0\" && exec \"$@\"",
                                  dir + (name[1] ? "/slash" : "/dot"), GetParam().java, "-jar", kTool,
                                  kBin + "/ids.jar", name});
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "NativeWrapper: wrapped 1 native methods into .\n");
        EXPECT_EQ(result.status, 0);
    }
    Result run = Java({kAgent, "-Djava.library.path=" + kBin, "--enable-native-access=ALL-UNNAMED", "-cp",
                       dir + "/dot", "ManyThreads"});
    EXPECT_EQ(run.err, "native calls in ids.jar:\n" + Row(2000000, "Ids.id(int)") + Totals(2000000, 1, 1));
}

// A class whose static initializer joins two types of another jar wraps
// without that jar, and runs with it.

TEST_P(BuildTimeFixtures, AClassWrapsWithoutTheClassesItNames) {
    const std::string dir = Scratch(), wrapped = dir + "/merge.jar";
    Wrapped(kFx + "/merge.jar", wrapped);
    const std::vector<std::string> run = {"-Djava.library.path=" + kFx, "--enable-native-access=ALL-UNNAMED", "-cp"};
    Result original = Java(Concat(run, {kFx + "/merge.jar:" + kFx + "/merge-lib.jar", "org.example.merge.Merge"}));
    EXPECT_EQ(original.out, "sides 3, twice 6\n");
    Result agent = Java(Concat(Concat({kAgent}, run), {wrapped + ":" + kFx + "/merge-lib.jar", "org.example.merge.Merge"}));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + "sides 3, twice 6\n");
    EXPECT_EQ(agent.err, "native calls in merge.jar:\n" + Row(1, "org.example.merge.Merge.twice(int)") + Totals(1, 1, 1));
    EXPECT_EQ(agent.status, 0);
    if (!TOLVARIN_JAVA_CURRENT[0]) return;
    Result current = RunToEnd(Concat(Concat({TOLVARIN_JAVA_CURRENT, kAgent}, run),
                                     {wrapped + ":" + kFx + "/merge-lib.jar", "org.example.merge.Merge"}));
    EXPECT_EQ(current.out, std::string(kConfirmed) + "sides 3, twice 6\n");
    EXPECT_EQ(current.status, 0) << current.err;
}

// A library built for Java 8, and one for Java 11, wrapped, run on that
// release with the agent (Debian's OpenJDK 8 and 11 from a private root):
// what the tool adds is written at the library's own class file version and
// uses nothing newer. Java 8 does not flush the C library's standard output
// during start-up, so there the agent's two lines come after the program's.

TEST_P(BuildTimeFixtures, WrappedLibrariesRunOnTheReleaseTheyWereBuiltFor) {
    const std::string root = TOLVARIN_OLD_ROOT;
    if (!Exists(root + "/bin/java-8") || !Exists(root + "/bin/java-11")) {
        if (UnderCi()) FAIL() << "no OpenJDK 8 and 11 in " << root << " (scripts/setup.sh makes it)";
        GTEST_SKIP() << "no OpenJDK 8 and 11 in " << root;
    }
    const std::string dir = Scratch();
    for (const char *jar : {"old8", "old11"}) Wrapped(kFx + "/" + jar + ".jar", dir + "/" + jar + ".jar");
    struct Case {
        const char *jar, *java, *results;
        bool agentLinesLast;
    };
    for (const Case &c : {Case{"old8", "8", "java 1.8: twice(21) = 42\n", true},
                          Case{"old8", "11", "java 11: twice(21) = 42\n", false},
                          Case{"old11", "11", "java 11: twice(21) = 42\n", false}}) {
        SCOPED_TRACE(std::string(c.jar) + " on Java " + c.java);
        const std::string java = root + "/bin/java-" + c.java, wrapped = dir + "/" + c.jar + ".jar";
        const std::vector<std::string> run = {"-Djava.library.path=" + kFx, "-cp"};
        Result original = RunToEnd(Concat(Concat({java}, run), {kFx + "/" + c.jar + ".jar", "org.example.old.Old"}));
        EXPECT_EQ(original.out, c.results);
        EXPECT_EQ(original.status, 0) << original.err;

        Result agent = RunToEnd(Concat(Concat({java, kAgent}, run), {wrapped, "org.example.old.Old"}));
        EXPECT_EQ(agent.out, c.agentLinesLast ? std::string(c.results) + kConfirmed : kConfirmed + std::string(c.results));
        EXPECT_EQ(agent.err, "native calls in " + std::string(c.jar) + ".jar:\n" + Row(1, "org.example.old.Old.twice(int)") +
                                 Totals(1, 1, 1));
        EXPECT_EQ(agent.status, 0);

        Result none = RunToEnd(Concat(Concat({java}, run), {wrapped, "org.example.old.Old"}));
        EXPECT_EQ(none.out, "");
        EXPECT_NE(none.err.find("java.lang.UnsatisfiedLinkError: "), std::string::npos) << none.err;
        EXPECT_NE(none.err.find("org.example.old.Old.twice(I)I was wrapped, and its native code binds only with the agent"),
                  std::string::npos)
            << none.err;
        EXPECT_EQ(none.status, 1);
    }
}

// The output's kind follows its name: a jar if it ends in .jar, else a folder.

TEST_P(BuildTimeFixtures, TheOutputsKindFollowsItsName) {
    const std::string dir = Scratch();
    const std::string classes = dir + "/classes";
    ASSERT_EQ(system(("mkdir -p '" + classes + "' && cd '" + classes + "' && unzip -q '" + kBin + "/ids.jar'").c_str()), 0);
    const std::vector<std::string> run = {kAgent, "-Djava.library.path=" + kBin, "--enable-native-access=ALL-UNNAMED",
                                          "-cp"};

    Wrapped(classes, dir + "/from-folder.jar");
    EXPECT_FALSE(IsFolder(dir + "/from-folder.jar"));
    Result jar = Java(Concat(run, {dir + "/from-folder.jar", "ManyThreads"}));
    EXPECT_EQ(jar.err, "native calls in classes:\n" + Row(2000000, "Ids.id(int)") + Totals(2000000, 1, 1));

    Wrapped(kBin + "/ids.jar", dir + "/newdir/");
    EXPECT_TRUE(IsFolder(dir + "/newdir"));
    Result folder = Java(Concat(run, {dir + "/newdir", "ManyThreads"}));
    EXPECT_EQ(folder.err, "native calls in ids.jar:\n" + Row(2000000, "Ids.id(int)") + Totals(2000000, 1, 1));

    // Into an existing folder: the files of the same names replaced, the others kept.
    ASSERT_EQ(system(("mkdir -p '" + dir + "/existing' && echo old > '" + dir + "/existing/Ids.class' && echo mine > '" +
                      dir + "/existing/notes.txt'")
                         .c_str()),
              0);
    Wrapped(kBin + "/ids.jar", dir + "/existing");
    EXPECT_EQ(Java(Concat(run, {dir + "/existing", "ManyThreads"})).status, 0);
    std::ifstream notes(dir + "/existing/notes.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "mine\n");

    // A folder named like a jar is no jar.
    ASSERT_EQ(system(("mkdir -p '" + dir + "/taken.jar'").c_str()), 0);
    Result refused = Wrap({kBin + "/ids.jar", dir + "/taken.jar"});
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "NativeWrapper: " + dir + "/taken.jar: is a folder; an output named .jar or .war is written "
                           "as a jar file\n");
    EXPECT_EQ(refused.status, 1);
}

}  // namespace
