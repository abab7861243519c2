// Web applications in a real servlet container, Debian's Tomcat 10, with the
// tool on JDK 17 and on JDK 25 (Tomcat 10 needs 11 or later): two
// applications that each carry zstd-jni (servlet.cmake), each answering as
// in the control run without the tool, each counted apart in the report;
// then one undeployed, the manager's leak check, and the same application
// deployed again, all as in the control: nothing of the tool's keeps an
// undeployed application's class loader. At load time and with the WARs
// wrapped whole at build time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "../common/tool_kit.h"

namespace {

const std::string kApps = TOLVARIN_APPS;
const std::string kConf = TOLVARIN_TOMCAT_CONF;
const std::string kHome = TOLVARIN_TOMCAT_HOME;
const std::string kZstdNative = TOLVARIN_ZSTD_NATIVE;

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A port of the loopback that no one listens on now: the kernel's choice.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ADD_FAILURE() << "no free port on the loopback";
    }
    close(fd);
    return ntohs(address.sin_port);
}

// A Tomcat of the test's own: a base in `base` (the conf of this room,
// Debian's manager, the WARs in webapps/), run by `java` with `options`
// until Stop().
class Tomcat {
public:
    Tomcat(const std::string &java, const std::string &base, const std::string &wars,
           const std::vector<std::string> &options)
        : base_(base), port_(FreePort()) {
        const std::string make = "rm -rf '" + base + "' && mkdir -p '" + base + "/conf/Catalina/localhost' '" + base +
                                 "/webapps' '" + base + "/temp' '" + base + "/logs' '" + base + "/work' && cp '" + kConf +
                                 "'/server.xml '" + kConf + "'/tomcat-users.xml '" + kConf + "'/logging.properties '" +
                                 base + "/conf/' && cp '" + kConf + "/manager.xml' '" + base +
                                 "/conf/Catalina/localhost/' && cp '" + wars + "/zstdapp.war' '" + wars +
                                 "/otherapp.war' '" + base + "/webapps/'";
        EXPECT_EQ(system(make.c_str()), 0);
        // What Debian's catalina.sh gives the VM, but for the logs: standard error.
        std::vector<std::string> vm = {java, "-Dtest.port=" + std::to_string(port_),
                                       "-Djava.util.logging.config.file=" + base + "/conf/logging.properties",
                                       "-Djava.util.logging.manager=org.apache.juli.ClassLoaderLogManager",
                                       "--add-opens=java.base/java.lang=ALL-UNNAMED",
                                       "--add-opens=java.base/java.io=ALL-UNNAMED",
                                       "--add-opens=java.base/java.util=ALL-UNNAMED",
                                       "--add-opens=java.base/java.util.concurrent=ALL-UNNAMED",
                                       "--add-opens=java.rmi/sun.rmi.transport=ALL-UNNAMED",
                                       "--enable-native-access=ALL-UNNAMED",
                                       "-Djava.library.path=" TOLVARIN_DEBIAN_JNI};
        vm = Concat(vm, options);
        vm = Concat(vm, {"-cp", kHome + "/bin/bootstrap.jar:" + kHome + "/bin/tomcat-juli.jar",
                         "-Dcatalina.home=" + kHome, "-Dcatalina.base=" + base, "-Djava.io.tmpdir=" + base + "/temp",
                         "org.apache.catalina.startup.Bootstrap", "start"});
        server_.reset(new Process(vm));
        // Every application of webapps/ and the manager are deployed when it says so.
        started_ = server_->WaitForError("Server startup in");
    }

    bool started() const { return started_; }

    // A GET of `path`: the status, a space, the body.
    std::string Get(const std::string &path) {
        Result got = RunToEnd({"curl", "--silent", "--show-error", "--user", "test:test", "--write-out", " %{http_code}",
                               "http://127.0.0.1:" + std::to_string(port_) + path});
        EXPECT_EQ(got.status, 0) << got.err;
        size_t space = got.out.rfind(' ');
        return space == std::string::npos ? got.out : got.out.substr(space + 1) + " " + got.out.substr(0, space);
    }

    // What the manager's text interface answers to `command`.
    std::string Manager(const std::string &command) { return Get("/manager/text/" + command); }

    // Whether the VM maps the system's zstd-jni library, which only zstdapp loads.
    bool MapsTheSystemsZstd() { return Slurp("/proc/" + std::to_string(server_->pid()) + "/maps").find(kZstdNative) != std::string::npos; }

    // Waits until the VM no longer maps the system's zstd-jni: its loader
    // collected, the VM unloads it (its cleaner, after the collection);
    // false if that has not happened by the time a VM may take to run.
    bool ForgetsTheSystemsZstd() {
        auto until = std::chrono::steady_clock::now() + Deadline({kJava}) / 4;
        while (MapsTheSystemsZstd()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a poll, with a deadline
        }
        return true;
    }

    // Stops it (SIGTERM: its shutdown hook stops the server) and returns what it wrote.
    Result Stop() {
        kill(server_->pid(), SIGTERM);
        return server_->Finish();
    }

private:
    std::string base_;
    int port_;
    std::unique_ptr<Process> server_;
    bool started_ = false;
};

// What a user sees of one run: the answers of both applications, one
// undeployed, the leak check, the same deployed again and asked twice.
struct Transcript {
    std::vector<std::string> lines;
    int status = -1;
    std::string log;
};

Transcript Deployments(const std::string &java, const std::string &base, const std::string &wars,
               const std::vector<std::string> &options) {
    Transcript seen;
    Tomcat tomcat(java, base, wars, options);
    if (!tomcat.started()) {
        seen.log = tomcat.Stop().err;
        ADD_FAILURE() << "Tomcat did not start:\n" << seen.log;
        return seen;
    }
    std::string list = tomcat.Manager("list");
    EXPECT_NE(list.find("/zstdapp:running:0:zstdapp"), std::string::npos) << list;
    EXPECT_NE(list.find("/otherapp:running:0:otherapp"), std::string::npos) << list;
    seen.lines.push_back(tomcat.Get("/zstdapp/zstd"));
    seen.lines.push_back(tomcat.Get("/otherapp/zstd"));
    seen.lines.push_back(tomcat.Manager("undeploy?path=/zstdapp"));
    seen.lines.push_back(tomcat.Manager("findleaks?statusLine=true"));
    // Until zstdapp's loader is gone, the system's library cannot load in another.
    seen.lines.push_back(tomcat.ForgetsTheSystemsZstd() ? "zstd-jni unloaded" : "zstd-jni still loaded");
    seen.lines.push_back(tomcat.Manager("deploy?path=/zstdapp&war=file:" + wars + "/zstdapp.war"));
    seen.lines.push_back(tomcat.Get("/zstdapp/zstd"));
    seen.lines.push_back(tomcat.Get("/zstdapp/zstd"));
    seen.lines.push_back(tomcat.Get("/otherapp/zstd"));
    Result stopped = tomcat.Stop();
    seen.status = stopped.status;
    seen.log = stopped.err;
    return seen;
}

// The control's transcript, and the run's with the tool the same.
void ExpectAsTheControl(const Transcript &control, const Transcript &tool) {
    const std::vector<std::string> expected = {
        "200 /zstdapp: 38 -> 29 -> hello hello hello hello hello /zstdapp\n",
        "200 /otherapp: 39 -> 30 -> hello hello hello hello hello /otherapp\n",
        "200 OK - Undeployed application at context path [/zstdapp]\n",
        "200 OK - No memory leaks found\n",
        "zstd-jni unloaded",
        "200 OK - Deployed application at context path [/zstdapp]\n",
        "200 /zstdapp: 38 -> 29 -> hello hello hello hello hello /zstdapp\n",
        "200 /zstdapp: 38 -> 29 -> hello hello hello hello hello /zstdapp\n",
        "200 /otherapp: 39 -> 30 -> hello hello hello hello hello /otherapp\n"};
    EXPECT_EQ(control.lines, expected) << control.log;
    EXPECT_EQ(tool.lines, control.lines) << tool.log;
    EXPECT_EQ(tool.status, control.status);
    EXPECT_EQ(tool.log.find("Exception"), std::string::npos) << tool.log;
}

// The report's blocks: each origin with its lines ("  <calls>  <signature>").
std::map<std::string, std::vector<std::string>> Blocks(const std::string &report) {
    std::map<std::string, std::vector<std::string>> blocks;
    std::istringstream lines(report);
    std::string line, origin;
    const std::string head = "native calls in ";
    while (std::getline(lines, line)) {
        if (line.compare(0, head.size(), head) == 0 && line.back() == ':') {
            origin = line.substr(head.size(), line.size() - head.size() - 1);
            blocks[origin];
        } else if (line.compare(0, 2, "  ") == 0 && !origin.empty()) {
            blocks[origin].push_back(line);
        } else {
            origin.clear();
        }
    }
    return blocks;
}

// A block's lines as native -> calls.
std::map<std::string, long> Calls(const std::vector<std::string> &block) {
    std::map<std::string, long> calls;
    for (const std::string &line : block) {
        std::istringstream fields(line);
        long count = 0;
        std::string native;
        fields >> count >> std::ws;
        std::getline(fields, native);
        calls[native] = count;
    }
    return calls;
}

// Each application in a block of its own, named after it, with the same
// natives: zstdapp's counts are of three requests, the first of its first
// deployment (its loader collected since), otherapp's of two: a request
// calls each native once, isError twice.
void ExpectCountedApart(const std::string &report) {
    std::map<std::string, std::vector<std::string>> blocks = Blocks(report);
    const std::string zstdapp = "zstdapp/WEB-INF/lib/zstd-jni.jar", otherapp = "otherapp/WEB-INF/lib/zstd-jni.jar";
    ASSERT_EQ(blocks.size(), 2u) << report;
    std::map<std::string, long> zstd = Calls(blocks[zstdapp]), other = Calls(blocks[otherapp]);
    ASSERT_NE(other.size(), 0u) << report;
    ASSERT_EQ(zstd.size(), other.size()) << report;
    for (const auto &native : other) {
        long per = native.first == "com.github.luben.zstd.Zstd.isError(long)" ? 2 : 1;
        EXPECT_EQ(native.second, 2 * per) << native.first << "\n" << report;
        EXPECT_EQ(zstd[native.first], 3 * per) << native.first << "\n" << report;
    }
}

class Servlet : public ToolTest {
protected:
    std::string dir_ = Scratch();
};

TEST_P(Servlet, AtLoadTimeTwoApplicationsAreCountedApartAndOneUndeployedLeavesNothingBehind) {
    const std::string report = dir_ + "/report.txt";
    Transcript control = Deployments(GetParam().java, dir_ + "/control", kApps, {});
    Transcript tool = Deployments(GetParam().java, dir_ + "/tool", kApps,
                          {kAgent, "-javaagent:" + kTool + "=report=" + report});
    ExpectAsTheControl(control, tool);
    ExpectCountedApart(Slurp(report));
}

TEST_P(Servlet, WrappedAtBuildTimeTheApplicationsRunAndOneUndeployedLeavesNothingBehind) {
    // Each WAR of the control wrapped whole, as a user would, with events
    // (whose periodic one the first copy to count has registered): its
    // WEB-INF/lib/zstd-jni.jar wrapped in place.
    const std::string wrapped = dir_ + "/wrapped";
    ASSERT_EQ(system(("mkdir -p '" + wrapped + "'").c_str()), 0);
    for (const char *app : {"zstdapp", "otherapp"}) {
        Wrapped(kApps + "/" + app + ".war", wrapped + "/" + app + ".war", {"wrap", "--jfr"});
        // Its servlet's native wrapped too, the runtime beside it, where the application's loader finds it.
        Result listed = RunToEnd({"unzip", "-Z1", wrapped + "/" + app + ".war"});
        EXPECT_NE(listed.out.find("WEB-INF/classes/org/example/servlet/zorvek_lumtrax_"), std::string::npos) << listed.out;
    }
    const std::string report = dir_ + "/report.txt";
    Transcript control = Deployments(GetParam().java, dir_ + "/control", kApps, {});
    Transcript tool = Deployments(GetParam().java, dir_ + "/tool", wrapped, {kAgent, "-Dtolvarin.report=" + report});
    ExpectAsTheControl(control, tool);
    // Wrapped at build time a jar is named by its file name: both
    // applications' copies of zstd-jni.jar, the same class files, are one
    // block. Their servlet's native never binds, and a call that fails so
    // is not counted: no block of the WARs' own classes.
    std::map<std::string, std::vector<std::string>> blocks = Blocks(Slurp(report));
    ASSERT_EQ(blocks.size(), 1u) << Slurp(report);
    ASSERT_EQ(blocks.count("zstd-jni.jar"), 1u) << Slurp(report);
    // Both applications' five requests, the first deployment's too: a
    // request calls each native once, isError twice.
    std::map<std::string, long> calls = Calls(blocks["zstd-jni.jar"]);
    ASSERT_NE(calls.size(), 0u) << Slurp(report);
    for (const auto &native : calls) {
        long per = native.first == "com.github.luben.zstd.Zstd.isError(long)" ? 2 : 1;
        EXPECT_EQ(native.second, 5 * per) << native.first << "\n" << Slurp(report);
    }
}

INSTANTIATE_TEST_SUITE_P(Tomcat, Servlet, testing::ValuesIn(ToolJavas()), ToolJavaName);

}  // namespace
