// What the tests of the tool on the build JDK and on JDK 24 or later share,
// at build time, at load time and in the report's room: the two JDKs as the
// parameter of a suite (ToolTest), a folder per test, the fixtures
// (wrapper/test/fixtures) and Debian's libraries, the shape of a report, and
// a run against its control. The TOLVARIN_* names are the build's
// (tolvarin_tool_test in wrapper/test/fixtures/tool_fixtures.cmake).
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "confirmed.h"
#include "expected.h"
#include "process.h"
#include "vms.h"

const std::string kTool = TOLVARIN_TOOL;
const std::string kJava = TOLVARIN_BUILD_JAVA;
const std::string kAgent = "-agentpath:" TOLVARIN_AGENT;
const std::string kBin = TOLVARIN_BIN;
const std::string kFx = TOLVARIN_FIXTURES;
const std::string kZstd = TOLVARIN_ZSTD, kSqlite = TOLVARIN_SQLITE;
const std::string kPrograms = kFx + "/programs.jar";
const char kConfirmed[] = TOLVARIN_CONFIRMED;
const char kNotLoaded[] = "the tolvarin agent (-agentpath:) is not loaded";
// The note on the classes whose natives JNA's direct mapping binds, at build
// time and in the report at load time, before the classes it names.
const char kBoundByJna[] = "not wrapped, since JNA's direct mapping (Native.register) finds their natives' C functions "
                           "by the methods' names, which renamed it would not find; this tool cannot count their "
                           "calls, which go straight into C, but it counts those of a JNA interface (Native.load), as "
                           "com.sun.jna.Native.invokeInt and the like, one per return type";
const std::string kJna = TOLVARIN_JNA, kJnaMixed = kFx + "/jna-mixed.jar";

// A folder of this test's own, empty.
inline std::string Scratch() {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char &c : name) {
        if (c == '/') c = '_';
    }
    const std::string dir = kBin + "/tool-test/" + name;
    EXPECT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    return dir;
}

inline Result Java(const std::vector<std::string> &args) { return RunToEnd(Concat({kJava}, args)); }

// The JDKs the tool runs on: the build JDK (ASM) and JDK 24 or later.
struct ToolJava {
    const char *name;
    std::string java;
};

inline std::vector<ToolJava> ToolJavas() {
    std::vector<ToolJava> javas = {{"jdk17", kJava}};
    javas.push_back({"current", TOLVARIN_JAVA_CURRENT});
    return javas;
}

inline void PrintTo(const ToolJava &java, std::ostream *os) { *os << java.name; }

// A test's name after its JDK, for INSTANTIATE_TEST_SUITE_P.
inline std::string ToolJavaName(const testing::TestParamInfo<ToolJava> &info) { return info.param.name; }

// A suite of cases run with the tool on each of ToolJavas().
class ToolTest : public testing::TestWithParam<ToolJava> {
protected:
    void SetUp() override {
        if (GetParam().java.empty()) {
            if (UnderCi()) FAIL() << "no JDK 24 or later: the class-file API part is required";
            GTEST_SKIP() << "no JDK 24 or later on this machine";
        }
    }
    Result Wrap(const std::vector<std::string> &args) {
        return RunToEnd(Concat({GetParam().java, "-jar", kTool}, args));
    }
    // Wraps input into output, which must succeed quietly.
    void Wrapped(const std::string &input, const std::string &output, const std::vector<std::string> &options = {}) {
        Result result = Wrap(Concat(options, {input, output}));
        ASSERT_EQ(result.status, 0) << result.err;
        ASSERT_EQ(result.err, "");
        ASSERT_EQ(result.out.rfind("NativeWrapper: wrapped ", 0), 0u) << result.out;
    }
};

// A report of these blocks, in this order: each a header, then a line per
// native called ("  <calls>  <signature>"); then the totals.
inline void ExpectReport(const std::string &err, const std::vector<std::string> &origins) {
    std::string pattern;
    for (const std::string &origin : origins) {
        pattern += "native calls in " + std::regex_replace(origin, std::regex("[.]"), "[.]") +
                   ":\n( +[1-9][0-9]*  [^ \n]+[(][^\n]*[)]\n)+";
    }
    pattern += "native calls: [1-9][0-9]* calls?, to [1-9][0-9]* natives? of [1-9][0-9]* wrapped\n";
    EXPECT_TRUE(std::regex_match(err, std::regex(pattern))) << err;
}

// Debian's zstd-jni and sqlite-jdbc, with a program of programs.jar each.
struct Library {
    const char *name;
    std::string jar, program, results, file, module;
};

const Library kLibraries[] = {
    {"zstd", kZstd, "org.example.libraries.Zstd", "zstd: 38 -> 29 -> hello hello hello hello hello tolvarin\n",
     "zstd-jni.jar", "zstd.jni"},
    {"sqlite", kSqlite, "org.example.libraries.Sqlite", "sqlite: sum = 42\n", "sqlite-jdbc.jar", "sqlite.jdbc"},
};

// Debian's HDF5 and VTK bindings, each with the benchmark's program of it
// (bench/Hdf5Program.java, bench/VtkProgram.java; large-programs.jar): the
// jar, what else the program needs on its class path, its JNI libraries'
// folder, its output, the natives the tool wraps in the jar, and a run's
// report after its header: exact, but for the lines `repeated` matches,
// which must be `times` lines (HDF5's constants, each a native that the
// class's initializer calls once).
struct LargeLibrary {
    const char *name;
    std::string jar, classPath, libraries, program, results;
    int natives;
    std::string calls, repeated;
    long times;
};

const std::string kLargePrograms = TOLVARIN_LARGE_PROGRAMS;

const LargeLibrary kLargeLibraries[] = {
    {"hdf5", TOLVARIN_HDF5, TOLVARIN_SLF4J, TOLVARIN_DEBIAN_JNI, "Hdf5Program", "hdf5: sum 328350\n", 1236,
     "      1  hdf.hdf5lib.H5.H5Dread_int(long, long, long, long, long, int[], boolean)\n"
     "      1  hdf.hdf5lib.H5.H5Dwrite_int(long, long, long, long, long, int[], boolean)\n"
     "      1  hdf.hdf5lib.H5.H5dont_atexit()\n"
     "      1  hdf.hdf5lib.H5.H5error_off()\n"
     "      1  hdf.hdf5lib.H5._H5Dclose(long)\n"
     "      1  hdf.hdf5lib.H5._H5Dcreate2(long, String, long, long, long, long, long)\n"
     "      1  hdf.hdf5lib.H5._H5Fclose(long)\n"
     "      1  hdf.hdf5lib.H5._H5Fcreate(String, int, long, long)\n"
     "      1  hdf.hdf5lib.H5._H5Sclose(long)\n"
     "      1  hdf.hdf5lib.H5._H5Screate_simple(int, long[], long[])\n"
     "native calls: 688 calls, to 688 natives of 1212 wrapped\n",
     "      1  hdf[.]hdf5lib[.]HDF5Constants[.][A-Za-z0-9_]+[(][)]\n", 678},
    {"vtk", TOLVARIN_VTK, "", TOLVARIN_VTK_JNI, "VtkProgram",
     "vtk: 100 points, bounds [0.0, 99.0, 0.0, 198.0, 0.0, 297.0]\n", 47101,
     "    100  vtk.vtkPoints.InsertNextPoint_39(double, double, double)\n"
     "      2  vtk.vtkObjectBase.GetClassName_0()\n"
     "      1  vtk.vtkDataSet.GetBounds_28()\n"
     "      1  vtk.vtkPointSet.SetPoints_34(vtk.vtkPoints)\n"
     "      1  vtk.vtkPoints.GetNumberOfPoints_26()\n"
     "      1  vtk.vtkPoints.VTKInit()\n"
     "      1  vtk.vtkPolyData.VTKInit()\n"
     "native calls: 107 calls, to 7 natives of 349 wrapped\n",
     "", 0},
};

// Whether HDF5's and VTK's bindings are here (scripts/setup.sh installs
// them); without them a test of them is skipped, and fails under CI.
inline bool LargeLibrariesHere() {
    if (!kLargePrograms.empty()) return true;
    if (UnderCi()) ADD_FAILURE() << "no HDF5 or VTK (Debian: libhdf5-java, libhdf5-jni, libvtk9-java)";
    return false;
}

// A run of a large library's program on `java`, with `options` (the agents)
// before it: the library's jar `jar` (or its wrapped copy), its HDF5 file in
// `dir`.
inline Result RunLarge(const std::string &java, const LargeLibrary &library, const std::string &jar,
                       const std::string &dir, const std::vector<std::string> &options = {}) {
    const std::string classPath = kLargePrograms + ":" + jar + (library.classPath.empty() ? "" : ":" + library.classPath);
    return RunToEnd(Concat(Concat({java}, options), {"--enable-native-access=ALL-UNNAMED",
                                                     "-Djava.library.path=" + library.libraries, "-cp", classPath,
                                                     library.program, dir + "/" + library.name + ".h5"}));
}

// A large library's report, its block named `origin`: its lines exact, but
// for the repeated ones, which are counted.
inline void ExpectLargeReport(const std::string &err, const LargeLibrary &library, const std::string &origin) {
    std::string rest = err;
    if (!library.repeated.empty()) {
        const std::regex repeated(library.repeated);
        EXPECT_EQ(std::distance(std::sregex_iterator(err.begin(), err.end(), repeated), std::sregex_iterator()),
                  library.times);
        rest = std::regex_replace(err, repeated, "");
    }
    EXPECT_EQ(rest, "native calls in " + origin + ":\n" + library.calls);
}

// The programs of org.example.safety, and the natives of the class loaders
// they make (a copy of the library each: the VM binds a library to one
// loader only).
const std::string kSafety = kFx + "/safety.jar";
const std::string kLibraryA = "-Dtwice.library.a=" + kFx + "/twice-a.so";
const std::string kLibraryB = "-Dtwice.library.b=" + kFx + "/twice-b.so";

// Runs `vm` (a run's options, class path and main) on this JDK: alone, and
// with both agents (the tool given `tool`); the second's output must be the
// first's after the native agent's lines. Returns the second.
inline Result AsItsControl(const std::string &java, const std::string &tool, const std::vector<std::string> &vm,
                           int status = 0) {
    Result control = RunToEnd(Concat({java}, vm));
    EXPECT_EQ(control.status, status) << control.err;
    Result agent = RunToEnd(Concat({java, kAgent, "-javaagent:" + kTool + tool}, vm));
    EXPECT_EQ(agent.out, std::string(kConfirmed) + control.out);
    EXPECT_EQ(agent.status, control.status) << agent.err;
    EXPECT_EQ(agent.err.find("Exception"), std::string::npos) << agent.err;
    return agent;
}
