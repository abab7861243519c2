// The tool as a Java agent, run on the build JDK and on JDK 24 or later:
// Debian's zstd-jni and sqlite-jdbc unmodified, on the class path and the
// module path, a program with its own ASM, a jar named as its file is, JNA's
// direct mapping left alone beside ordinary natives, JNA's interface mapping
// and JNR-FFI counted, HDF5's and VTK's bindings counted exactly (LoadTimeLibraries); and what a program sees at load time (reflection,
// overriding, redefinition, errors), each case against its control run
// without -javaagent, on the programs of org.example.safety
// (LoadTimeSafety). The same libraries on the VMs before 17, Java 8 and
// 11 (OlderLoadTimeLibraries). On every VM found, on Shapes and JdkNatives:
// load_time_test.cpp.

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include <regex>
#include <string>
#include <vector>

#include "../common/tool_kit.h"

namespace {

// Debian's libraries (kLibraries), unmodified.
class LoadTimeLibraries : public ToolTest {};

INSTANTIATE_TEST_SUITE_P(, LoadTimeLibraries, testing::ValuesIn(ToolJavas()), ToolJavaName);

// The libraries, unmodified, with the tool as a Java agent: the same program
// output as without it, and a report of the same natives, named after the
// jar the classes came from (the class path's file, links followed) or the
// module; the same with the Java agent alone, which registers the prefix
// itself.

std::string RealName(const std::string &path) {
    std::string name = RealPath(path);
    if (name.empty()) name = path;
    return name.substr(name.rfind('/') + 1);
}

TEST_P(LoadTimeLibraries, RealLibrariesRunUnmodified) {
    const std::string tool = "-javaagent:" + kTool;
    const std::vector<std::string> vm = {GetParam().java, "-Djava.library.path=" TOLVARIN_DEBIAN_JNI};
    for (const Library &library : kLibraries) {
        SCOPED_TRACE(library.name);
        const std::vector<std::string> classPath = {"--enable-native-access=ALL-UNNAMED", "-cp",
                                                    kPrograms + ":" + library.jar, library.program};
        const std::vector<std::string> modulePath = {"--enable-native-access=" + library.module, "-p", library.jar,
                                                     "--add-modules", "ALL-MODULE-PATH", "-cp", kPrograms,
                                                     library.program};
        Result original = RunToEnd(Concat(vm, classPath));
        EXPECT_EQ(original.out, library.results);
        EXPECT_EQ(original.err, "");
        ASSERT_EQ(original.status, 0);

        Result onClassPath = RunToEnd(Concat(vm, Concat({kAgent, tool}, classPath)));
        EXPECT_EQ(onClassPath.out, std::string(kConfirmed) + library.results);
        ExpectReport(onClassPath.err, {RealName(library.jar)});
        EXPECT_EQ(onClassPath.status, 0);

        Result onModulePath = RunToEnd(Concat(vm, Concat({kAgent, tool}, modulePath)));
        EXPECT_EQ(onModulePath.out, std::string(kConfirmed) + library.results);
        ExpectReport(onModulePath.err, {library.module});
        EXPECT_EQ(onModulePath.status, 0);

        Result alone = RunToEnd(Concat(vm, Concat({tool}, classPath)));
        EXPECT_EQ(alone.out, original.out);
        ExpectReport(alone.err, {RealName(library.jar)});
        EXPECT_EQ(alone.status, 0);
    }
}

// HDF5's and VTK's bindings unmodified, with the tool as a Java agent: the
// program of each prints what it prints without it, each native it calls
// counted exactly, and no class of theirs left as it was (the report would
// name it).
TEST_P(LoadTimeLibraries, LargeLibrariesRunUnmodifiedCountedExactly) {
    if (!LargeLibrariesHere()) GTEST_SKIP() << "no HDF5 or VTK";
    const std::string dir = Scratch();
    for (const LargeLibrary &library : kLargeLibraries) {
        SCOPED_TRACE(library.name);
        Result original = RunLarge(GetParam().java, library, library.jar, dir);
        EXPECT_EQ(original.out, library.results);
        EXPECT_EQ(original.err, "");
        ASSERT_EQ(original.status, 0);

        Result agent = RunLarge(GetParam().java, library, library.jar, dir, {kAgent, "-javaagent:" + kTool});
        EXPECT_EQ(agent.out, std::string(kConfirmed) + original.out);
        ExpectLargeReport(agent.err, library, RealName(library.jar));
        EXPECT_EQ(agent.status, 0);
    }
}

// An application's own ASM (Debian's) and the tool's never meet: the
// program reads a class with its own, and its library is wrapped.
TEST_P(LoadTimeLibraries, AnApplicationsOwnAsmIsItsOwn) {
    const std::vector<std::string> run = {"-Djava.library.path=" TOLVARIN_DEBIAN_JNI,
                                          "--enable-native-access=ALL-UNNAMED", "-cp",
                                          kPrograms + ":" + TOLVARIN_ASM + ":" + kZstd, "org.example.asm.OwnAsm"};
    Result original = RunToEnd(Concat({GetParam().java}, run));
    EXPECT_EQ(original.out, "asm from " + RealName(TOLVARIN_ASM) + ": OwnAsm has 2 methods\n" + kLibraries[0].results);
    ASSERT_EQ(original.status, 0) << original.err;
    Result agent = RunToEnd(Concat({GetParam().java, kAgent, "-javaagent:" + kTool}, run));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + original.out);
    ExpectReport(agent.err, {"zstd-jni.jar"});
    EXPECT_EQ(agent.status, 0);
}

// A jar's file name in the report as it is, not URL-encoded.
TEST_P(LoadTimeLibraries, AJarIsNamedAsItsFileIs) {
    const std::string dir = Scratch(), jar = dir + "/my lib \303\274.jar";
    ASSERT_EQ(system(("cp '" + kZstd + "' '" + jar + "'").c_str()), 0);
    const std::vector<std::string> run = {"-Djava.library.path=" TOLVARIN_DEBIAN_JNI, "--enable-native-access=ALL-UNNAMED",
                                          "-cp", kPrograms + ":" + jar, kLibraries[0].program};
    Result control = RunToEnd(Concat({"env", "LC_ALL=C.UTF-8", GetParam().java}, run));
    EXPECT_EQ(control.out, kLibraries[0].results);
    Result agent = RunToEnd(Concat({"env", "LC_ALL=C.UTF-8", GetParam().java, kAgent, "-javaagent:" + kTool}, run));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + kLibraries[0].results);
    EXPECT_EQ(agent.err.rfind("native calls in my lib \303\274.jar:\n", 0), 0u) << agent.err;
    EXPECT_EQ(agent.status, 0);
}

// JNA's direct mapping (Native.register) at load time, by default: the class
// it binds is loaded as it is, so the program prints as without the tool, and
// the report's notes name it once; JNA's own natives and, in the same
// program, a class of ordinary JNI natives are wrapped and counted (the
// latter exactly).
bool EndsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

size_t Occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST_P(LoadTimeLibraries, JnaDirectMappingIsLeftAloneAndNamedOnce) {
    struct Program {
        const char *name;
        std::string jar, main, calls;
    };
    const Program programs[] = {
        {"direct", kFx + "/direct.jar", "org.example.jna.Direct", ""},
        {"mixed", kJnaMixed, "org.example.jnamixed.Mixed",
         "native calls in jna-mixed.jar:\n      3  org.example.jnamixed.Twice.twice(int)\n"},
    };
    for (const Program &program : programs) {
        SCOPED_TRACE(program.name);
        Result agent = AsItsControl(GetParam().java, "",
                                    {"--enable-native-access=ALL-UNNAMED", "-Djava.library.path=" + kFx, "-cp",
                                     program.jar + ":" + kJna, program.main});
        const std::string bound = program.main.substr(0, program.main.rfind('.') + 1) +
                                  (program.calls.empty() ? "Direct" : "Pid");
        const std::string origin = program.jar.substr(program.jar.rfind('/') + 1);
        EXPECT_NE(agent.err.find("native calls in " + RealName(kJna) + ":\n"), std::string::npos) << agent.err;
        EXPECT_NE(agent.err.find(program.calls), std::string::npos) << agent.err;
        EXPECT_TRUE(EndsWith(agent.err, "\nnative calls: " + std::string(kBoundByJna) + ": " + bound + " in " +
                                            origin + "\n"))
            << agent.err;
        EXPECT_EQ(Occurrences(agent.err, bound), 1u) << agent.err;
    }
}

// What the note offers instead: a JNA interface's calls are counted, as JNA's
// Native.invokeInt, exactly; and nothing is noted.
TEST_P(LoadTimeLibraries, JnaInterfaceCallsAreCounted) {
    Result agent = AsItsControl(GetParam().java, "",
                                {"--enable-native-access=ALL-UNNAMED", "-cp", kJnaMixed + ":" + kJna,
                                 "org.example.jnamixed.ThroughInterface"});
    EXPECT_NE(agent.err.find("\n      2  com.sun.jna.Native.invokeInt(com.sun.jna.Function, long, int, Object[])\n"),
              std::string::npos)
        << agent.err;
    EXPECT_EQ(agent.err.find("not wrapped"), std::string::npos) << agent.err;
}

// JNR-FFI generates a class for an interface, whose natives jffi binds by
// name through RegisterNatives, which tries the prefix: that class is wrapped
// and its calls counted exactly, jffi's own natives too, and the program
// prints as without the tool.
TEST_P(LoadTimeLibraries, JnrGeneratedNativesAreWrappedAndCounted) {
    Result agent = AsItsControl(GetParam().java, "",
                                {"--enable-native-access=ALL-UNNAMED", "-Djava.library.path=" TOLVARIN_DEBIAN_JNI,
                                 "-cp", kPrograms + ":" TOLVARIN_JNR, "org.example.libraries.Jnr"});
    EXPECT_EQ(agent.out, std::string(kConfirmed) + "jnr: getpid() matches\n");
    EXPECT_TRUE(std::regex_search(agent.err, std::regex("\nnative calls in the unnamed module:\n"
                                                        "      2  org[.]example[.]libraries[.]Jnr[$]LibC[$][^ ]+[.]getpid[(][)]\n")))
        << agent.err;
    EXPECT_NE(agent.err.find("native calls in jffi.jar:\n"), std::string::npos) << agent.err;
    EXPECT_EQ(agent.err.find("not wrapped"), std::string::npos) << agent.err;
}

// At load time the program runs as it does without the tool, on each JDK:
// every case against its control run without -javaagent (or at build time,
// against the original).
class LoadTimeSafety : public ToolTest {};

INSTANTIATE_TEST_SUITE_P(, LoadTimeSafety, testing::ValuesIn(ToolJavas()), ToolJavaName);

const std::string kLibraryApp = "-Dtwice.library.app=" + kFx + "/twice-a.so";

// The JDK classes that the hook and its counters use, each included alone,
// and the whole JDK included, on real programs: each runs as without the
// tool. Those the hook loads for itself are never wrapped, and the report
// says so.
TEST_P(LoadTimeSafety, TheJdkClassesTheHookUsesCanBeIncluded) {
    const std::vector<std::string> jdk = {"-cp", kBin + "/jdk-natives", "JdkNatives"};
    for (const char *name :
         {"java.util.concurrent.atomic.AtomicLong", "java.util.concurrent.atomic.LongAdder",
          "java.util.concurrent.atomic.Striped64", "java.util.concurrent.atomic.AtomicLongArray",
          "java.util.concurrent.ThreadLocalRandom", "java.util.Random",
          "java.util.TreeMap", "java.util.Arrays", "java.util.ArrayList", "java.util.LinkedHashMap",
          "java.lang.Thread", "java.lang.ThreadGroup", "java.lang.Runtime", "java.lang.ApplicationShutdownHooks",
          "java.lang.Shutdown", "java.lang.StackTraceElement", "java.lang.Throwable", "java.lang.String",
          "java.lang.StringBuilder", "java.lang.System", "java.lang.Class", "java.lang.Object",
          "java.lang.ProcessHandleImpl", "java.io.FileInputStream", "java.util.concurrent.locks.LockSupport",
          "jdk.internal.misc.Unsafe", "java.lang.invoke.MethodHandleNatives", "java.lang.reflect.Array"}) {
        SCOPED_TRACE(name);
        AsItsControl(GetParam().java, std::string("=include=") + name, jdk);
    }
    // Its shutdown hook loads Shutdown, which has natives.
    Result shutdown = AsItsControl(GetParam().java, "=include=java.lang.Shutdown", jdk);
    EXPECT_EQ(shutdown.err, "native calls: no class with natives was wrapped\n"
                            "native calls: include=java.lang.Shutdown: not wrapped, since the tool's counters use "
                            "them: java.lang.Shutdown\n");

    const std::string everything = "=include=java.**,include=sun.**,include=jdk.**";
    std::vector<std::vector<std::string>> programs = {
        jdk, {"-Djava.library.path=" + kBin, "--enable-native-access=ALL-UNNAMED", "-cp", kBin + "/shapes.jar", "Shapes"}};
    for (const Library &library : kLibraries) {
        programs.push_back({"-Djava.library.path=" TOLVARIN_DEBIAN_JNI, "--enable-native-access=ALL-UNNAMED", "-cp",
                            kPrograms + ":" + library.jar, library.program});
    }
    for (const auto &program : programs) {
        SCOPED_TRACE(program.back());
        Result all = AsItsControl(GetParam().java, everything, program);
        // The report's lines only: blocks, the totals and notes.
        EXPECT_TRUE(std::regex_match(all.err, std::regex("((native calls( in [^ \n]+:|: [^\n]+)| +[0-9]+  [^ \n]+[(][^\n]*[)])\n)*")))
            << all.err;
    }
}

// Another agent's redefinition and a debugger's hot swap, with the class's
// own class file: they succeed as without the tool, and the wrapper stays.
TEST_P(LoadTimeSafety, ARedefinedClassKeepsItsWrapping) {
    const std::string calls = "before: 42\nafter: 42\n";
    Result agent = AsItsControl(GetParam().java, "",
                                {"-javaagent:" + kFx + "/redefiner.jar", kLibraryApp,
                                 "--enable-native-access=ALL-UNNAMED", "-cp", kSafety, "org.example.safety.Redefine"});
    EXPECT_EQ(agent.out, std::string(kConfirmed) + "before: 42\nredefined\nafter: 42\n");
    EXPECT_EQ(agent.err, "native calls in safety.jar:\n" + Row(2, "org.example.safety.Swapped.value()") + Totals(2, 1, 1));

    const std::vector<std::string> debugger = {GetParam().java, "-cp", kSafety, "org.example.safety.HotSwap",
                                               kFx + "/classes/org/example/safety/Swapped.class", "-cp", kSafety,
                                               kLibraryApp, "--enable-native-access=ALL-UNNAMED"};
    Result control = RunToEnd(debugger);
    EXPECT_EQ(control.out, calls + "hot swap: redefined\n");
    EXPECT_EQ(control.status, 0) << control.err;
    Result swapped = RunToEnd(Concat(debugger, {kAgent, "-javaagent:" + kTool}));
    EXPECT_EQ(swapped.out, std::string(kConfirmed) + calls + "hot swap: redefined\n");
    EXPECT_EQ(swapped.err, "native calls in safety.jar:\n" + Row(2, "org.example.safety.Swapped.value()") +
                               Totals(2, 1, 1));
    EXPECT_EQ(swapped.status, 0);
}

// What a program sees: an unbound native's error names it as declared; an
// enum's and a record's serialVersionUID stay 0 and their serialized bytes
// the same; a native's annotations, parameter names and signature, by
// reflection, as declared; a class the VM refuses gets the VM's own error.
// At load time, with both agents and with the Java agent alone, and all but
// the last at build time, with the native agent and (which registers the
// prefix for them too, and tells their hook so) with the Java agent alone.
TEST_P(LoadTimeSafety, WhatAProgramSeesStaysAsWithout) {
    const std::string dir = Scratch();
    Wrapped(kSafety, dir + "/safety.jar");
    for (const char *program : {"org.example.safety.Unbound", "org.example.safety.Serial",
                                "org.example.safety.Declared", "org.example.safety.Refused"}) {
        SCOPED_TRACE(program);
        const std::vector<std::string> run = {"-cp", kSafety + ":" TOLVARIN_ASM, program};
        Result agent = AsItsControl(GetParam().java, "", run);
        EXPECT_NE(agent.out, kConfirmed);
        EXPECT_EQ(agent.out.find("zorvek_lumtrax_", sizeof kConfirmed - 1), std::string::npos) << agent.out;
        const std::string control = agent.out.substr(sizeof kConfirmed - 1);
        Result alone = RunToEnd(Concat({GetParam().java, "-javaagent:" + kTool}, run));
        EXPECT_EQ(alone.out, control);
        EXPECT_EQ(alone.status, agent.status) << alone.err;
        if (std::string(program) == "org.example.safety.Refused") continue;
        const std::vector<std::string> wrapped = {"-cp", dir + "/safety.jar:" TOLVARIN_ASM, program};
        Result built = RunToEnd(Concat({GetParam().java, kAgent}, wrapped));
        EXPECT_EQ(built.out, agent.out);
        EXPECT_EQ(built.status, 0) << built.err;
        Result builtAlone = RunToEnd(Concat({GetParam().java, "-javaagent:" + kTool}, wrapped));
        EXPECT_EQ(builtAlone.out, control);
        EXPECT_EQ(builtAlone.status, 0) << builtAlone.err;
    }
    Result unbound = RunToEnd({GetParam().java, "-cp", kSafety, "org.example.safety.Unbound"});
    EXPECT_EQ(unbound.out, "java.lang.UnsatisfiedLinkError: 'int org.example.safety.Unbound.fast(int)' (cause null)\n"
                           "  at org.example.safety.Unbound.fast(Native Method)\n"
                           "  at org.example.safety.Unbound.main(Unbound.java:12)\n"
                           "java.lang.UnsatisfiedLinkError: 'int org.example.safety.Unbound.fast(int)' (cause null)\n"
                           "  at org.example.safety.Unbound.fast(Native Method)\n"
                           "  at org.example.safety.Unbound.main(Unbound.java:12)\n");
    Result declared = RunToEnd({GetParam().java, "-cp", kSafety, "org.example.safety.Declared"});
    for (const char *seen : {"@java.lang.Deprecated(", "Binding(\"zx_sum\")]\n  parameters left[@", "Binding(\"left\")] right[]",
                             "<T extends java.lang.Number> java.util.List<T>", "handle[] values[]\n  parameter types [@"}) {
        EXPECT_NE(declared.out.find(seen), std::string::npos) << seen << " in " << declared.out;
    }
    Result serial = RunToEnd({GetParam().java, "-cp", kSafety + ":" TOLVARIN_ASM, "org.example.safety.Serial"});
    EXPECT_TRUE(std::regex_match(serial.out, std::regex("Colour: serialVersionUID 0, [0-9]+ bytes, hash -?[0-9]+\n"
                                                        "Point: serialVersionUID 0, [0-9]+ bytes, hash -?[0-9]+\n")))
        << serial.out;
}

// Under a security manager (JDK 17) whose policy grants the program what it
// needs and no more (its library, the property that names it), the wrapped
// program runs as without the tool, at load time and at build time: the
// hook's thread stays in a thread group it may make threads in, and the
// properties and files it may not read are left out. At load time the
// hook is the tool's, on the boot class path, which the policy leaves
// alone; classes wrapped at build time carry their hook, which needs the
// program's permission for one: without it, one line says so; with it, the
// report says that it could not wait for the other hooks (it reads their
// threads' stacks to tell them). The Java agent alone registers the prefix
// under the same policy.
TEST_P(LoadTimeSafety, UnderASecurityManagerTheProgramRunsAsWithout) {
    const std::string dir = Scratch();
    Wrapped(kSafety, dir + "/safety.jar");
    const std::string library = kFx + "/twice-a.so";
    const std::string grants = "    permission java.lang.RuntimePermission \"loadLibrary." + library + "\";\n"
                               "    permission java.io.FilePermission \"" + library + "\", \"read\";\n"
                               "    permission java.util.PropertyPermission \"twice.library.app\", \"read\";\n";
    std::ofstream(dir + "/program.policy") << "grant {\n" << grants << "};\n";
    std::ofstream(dir + "/hooks.policy")
        << "grant {\n" << grants << "    permission java.lang.RuntimePermission \"shutdownHooks\";\n};\n";
    const std::string report = "native calls in safety.jar:\n" + Row(1, "org.example.safety.Swapped.value()") +
                               Totals(1, 1, 1);
    const std::string denied = "NativeWrapper: no report at exit, since the security manager denies a shutdown hook "
                               "(access denied (\"java.lang.RuntimePermission\" \"shutdownHooks\"))\n";
    const auto guarded = [&](const std::string &policy, const std::vector<std::string> &vm) {
        return Concat(vm, {"-Djava.security.manager", "-Djava.security.policy==" + dir + "/" + policy, kLibraryApp});
    };
    Result control = RunToEnd(Concat(guarded("program.policy", {kJava}), {"-cp", kSafety, "org.example.safety.Guarded"}));
    EXPECT_EQ(control.out, "guarded: true, 42\n");
    EXPECT_EQ(control.status, 0) << control.err;
    // JDK 17's warning that the security manager will go, and nothing else, without the tool.
    const std::string warning = control.err;
    EXPECT_EQ(warning.find("Exception"), std::string::npos) << warning;
    const struct {
        std::string policy, classpath, tool, err;
        bool native;
    } cases[] = {
        {"program.policy", kSafety, "-javaagent:" + kTool, report, true},
        {"program.policy", kSafety, "-javaagent:" + kTool, report, false},
        {"program.policy", dir + "/safety.jar", "", denied, true},
        {"hooks.policy", dir + "/safety.jar", "",
         report + "native calls: counted without waiting for the other shutdown hooks, since the security manager "
                  "denies reading their threads (another shutdown hook's calls may be missing)\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.policy + " " + c.classpath + (c.native ? "" : ", the Java agent alone"));
        std::vector<std::string> vm = {kJava};
        if (c.native) vm.push_back(kAgent);
        if (!c.tool.empty()) vm.push_back(c.tool);
        Result run = RunToEnd(Concat(guarded(c.policy, vm), {"-cp", c.classpath, "org.example.safety.Guarded"}));
        EXPECT_EQ(run.out, (c.native ? std::string(kConfirmed) : "") + control.out);
        EXPECT_EQ(run.err, warning + c.err);
        EXPECT_EQ(run.status, 0);
    }
}

// A class and its subclass, both with the native value(), each called
// through the class's type (Visible): the subclass's runs, as without the
// tool, since its wrapper overrides as its native did; what reflection shows
// in public of the two (their methods and fields) is as without the tool;
// only their declared members show the tool's, private and synthetic. At
// load time, and at build time.
TEST_P(LoadTimeSafety, OverridingAndThePublicMembersStayAsWithout) {
    const std::string dir = Scratch();
    Wrapped(kSafety, dir + "/safety.jar");
    const std::vector<std::string> run = {kLibraryApp, "--enable-native-access=ALL-UNNAMED", "-cp"};
    const std::string program = "org.example.safety.Visible";
    const std::string calls = "Visible: value() = 1\nOverriding: value() = 2\nadd(2, 3) = 5\n";
    const std::string report = "native calls in safety.jar:\n" + Row(1, "org.example.safety.Overriding.value()") +
                               Row(1, "org.example.safety.Visible.add(int, int)") +
                               Row(1, "org.example.safety.Visible.value()") + Totals(3, 3, 3);
    Result agent = AsItsControl(GetParam().java, "", Concat(run, {kSafety, program}));
    EXPECT_EQ(agent.out.rfind(std::string(kConfirmed) + calls + "Visible public methods:\n", 0), 0u) << agent.out;
    EXPECT_EQ(agent.err, report);
    Result built = RunToEnd(Concat({GetParam().java, kAgent}, Concat(run, {dir + "/safety.jar", program})));
    EXPECT_EQ(built.out, agent.out);
    EXPECT_EQ(built.err, report);
    EXPECT_EQ(built.status, 0);

    Result none = RunToEnd(Concat({GetParam().java}, Concat(run, {kSafety, program, "synthetic"})));
    EXPECT_EQ(none.out, calls + "Visible synthetic: none\nOverriding synthetic: none\n");
    const std::string synthetic = std::string(kConfirmed) + calls +
                                  "Visible synthetic:\n  private native zorvek_lumtrax_value\n"
                                  "  private static final zorvek_lumtrax_calls$\n"
                                  "  private static native zorvek_lumtrax_add\n"
                                  "Overriding synthetic:\n  private native zorvek_lumtrax_value\n"
                                  "  private static final zorvek_lumtrax_calls$\n";
    for (const auto &[classpath, tool] : {std::pair<std::string, std::string>{kSafety, "-javaagent:" + kTool},
                                          {dir + "/safety.jar", ""}}) {
        SCOPED_TRACE(classpath);
        std::vector<std::string> vm = {GetParam().java, kAgent};
        if (!tool.empty()) vm.push_back(tool);
        Result shown = RunToEnd(Concat(vm, Concat(run, {classpath, program, "synthetic"})));
        EXPECT_EQ(shown.out, synthetic);
        EXPECT_EQ(shown.err, report);
        EXPECT_EQ(shown.status, 0);
    }
}

// main returns, another thread exits later: the report waits for no thread
// that runs no Java code (DestroyJavaVM), and says nothing of waiting.
TEST_P(LoadTimeSafety, AnExitAfterMainReturnedIsNotDelayed) {
    Result agent = AsItsControl(GetParam().java, "=include=java.util.zip.Deflater",
                                {"-cp", kSafety, "org.example.safety.LateExit"}, 3);
    EXPECT_EQ(agent.out, std::string(kConfirmed) + "main returns\nexiting with 3\n");
    // Deflater's natives wrapped: as many as the JDK's Deflater has.
    EXPECT_TRUE(std::regex_match(agent.err, std::regex("native calls in java[.]base:\n"
                                                       "      1  java[.]util[.]zip[.]Deflater[.]end[(]long[)]\n"
                                                       "      1  java[.]util[.]zip[.]Deflater[.]init[(]int, int, boolean[)]\n"
                                                       "native calls: 2 calls, to 2 natives of [0-9]+ wrapped\n")))
        << agent.err;
}

// A report's path with commas in it, in double quotes (the option text is
// comma-separated): the report goes there, the program runs as without the tool.
TEST_P(LoadTimeSafety, AQuotedReportPathMayHoldCommas) {
    const std::string dir = Scratch(), path = dir + "/report, of \"one\" run.txt";
    Result agent = AsItsControl(GetParam().java,
                                "=include=java.util.zip.Deflater,report=\"" + dir + "/report, of \"\"one\"\" run.txt\"",
                                {"-cp", kSafety, "org.example.safety.LateExit"}, 3);
    EXPECT_EQ(agent.err, "");
    std::ifstream file(path);
    const std::string report{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(report.rfind("native calls in java.base:\n", 0), 0u) << report;
}

// Malformed patterns are refused before main, in one line, with exit 2.
TEST_P(LoadTimeSafety, AMalformedPatternStopsTheVm) {
    for (const char *pattern : {"odd.", "a..b"}) {
        Result result = RunToEnd({GetParam().java, kAgent, "-javaagent:" + kTool + "=include=" + pattern, "-cp",
                                  kSafety, "org.example.safety.LateExit"});
        EXPECT_EQ(result.out, kConfirmed);
        EXPECT_EQ(result.err, std::string("NativeWrapper: option include=") + pattern +
                                  ": not a class name, package.* or package.**\n");
        EXPECT_EQ(result.status, 2);
    }
}

// Debian's libraries on the VMs before 17, with their programs built for
// Java 8: each library whose classes that release loads (sqlite-jdbc's are
// Java 9's), against its control run without the tool; and without the
// native agent, one line and the program as it was.
class OlderLoadTimeLibraries : public testing::TestWithParam<Vm> {};

std::vector<Vm> OlderVms() {
    std::vector<Vm> older;
    for (const Vm &vm : FindVms(kJvmRoot, 8)) {
        if (vm.release < 17) older.push_back(vm);
    }
    return older;
}

INSTANTIATE_TEST_SUITE_P(, OlderLoadTimeLibraries, testing::ValuesIn(OlderVms()),
                         [](const testing::TestParamInfo<Vm> &info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OlderLoadTimeLibraries);

TEST_P(OlderLoadTimeLibraries, RealLibrariesRunAsWithoutTheTool) {
    REQUIRE_VM(GetParam());
    const struct {
        const Library &library;
        int oldest;  // the release of its classes
    } cases[] = {{kLibraries[0], 8}, {kLibraries[1], 9}};
    const std::vector<std::string> vm = Concat(GetParam().Java(), {"-Djava.library.path=" TOLVARIN_DEBIAN_JNI});
    int run = 0;
    for (const auto &each : cases) {
        if (GetParam().release < each.oldest) continue;
        SCOPED_TRACE(each.library.name);
        ++run;
        const std::vector<std::string> classPath = {"-cp", kFx + "/programs-8.jar:" + each.library.jar,
                                                    each.library.program};
        Result control = RunToEnd(Concat(vm, classPath));
        EXPECT_EQ(control.out, each.library.results);
        EXPECT_EQ(control.err, "");
        ASSERT_EQ(control.status, 0);

        Result agent = RunToEnd(Concat(vm, Concat({kAgent, "-javaagent:" + kTool}, classPath)));
        // Java 8's start-up may leave the native agent's lines in the C library's buffer until exit.
        EXPECT_TRUE(agent.out == kConfirmed + control.out ||
                    (GetParam().release == 8 && agent.out == control.out + kConfirmed))
            << agent.out;
        ExpectReport(agent.err, {RealName(each.library.jar)});
        EXPECT_EQ(agent.status, 0);

        // The Java agent alone registers the prefix itself: the same report, the output as without the tool.
        Result alone = RunToEnd(Concat(vm, Concat({"-javaagent:" + kTool}, classPath)));
        EXPECT_EQ(alone.out, control.out);
        EXPECT_EQ(alone.err, agent.err);
        EXPECT_EQ(alone.status, 0);
    }
    EXPECT_GT(run, 0);
}

}  // namespace
