// What the fixture program Shapes prints, wrapped or not, and the report of
// its calls, for the tests of wrapping at build time and at load time.
#pragma once

#include <string>

// What Shapes prints when its natives bind, wrapped or not.
inline constexpr char kShapesResults[] =
    "add(2, 3) = 5\n"
    "add(-7, 7) = 0\n"
    "mix = 1099511628854\n"
    "scale(1.5, 2) = 3.0\n"
    "offset(5) = 105\n"
    "greet = hello, tolvarin\n"
    "reversed = [3, 2, 1]\n"
    "utf8 = [97, 98, 99]\n"
    "isEmpty = true false\n"
    "increment = 42\n"
    "upper = Q\n"
    "registered(6) = 42\n";

// What the wrappers' hook prints at exit, after the line that names the jar
// (or folder) the classes were wrapped in: the natives by calls, the most
// first, as the Java source names them, then the totals.
inline constexpr char kShapesCounts[] =
    "      2  Shapes.add(int, int)\n"
    "      2  Shapes.isEmpty(Object[])\n"
    "      1  Shapes.greet(String)\n"
    "      1  Shapes.increment(int[])\n"
    "      1  Shapes.mix(byte, short, char, int, long, float, double, boolean)\n"
    "      1  Shapes.offset(int)\n"
    "      1  Shapes.registered(int)\n"
    "      1  Shapes.reversed(int[])\n"
    "      1  Shapes.scale(double, float)\n"
    "      1  Shapes.upper(char)\n"
    "      1  Shapes.utf8(String)\n"
    "native calls: 13 calls, to 11 natives of 11 wrapped\n";

// A native's line in a report block without time: its calls, right-aligned
// to five places at least (`width`: those of the block's most), and its
// signature.
inline std::string Row(long calls, const std::string &signature, size_t width = 5) {
    std::string count = std::to_string(calls);
    return "  " + std::string(count.size() < width ? width - count.size() : 0, ' ') + count + "  " + signature + "\n";
}

// The report's totals: its calls, the natives called, the natives wrapped.
inline std::string Totals(long calls, long natives, long wrapped) {
    return "native calls: " + std::to_string(calls) + (calls == 1 ? " call" : " calls") + ", to " +
           std::to_string(natives) + (natives == 1 ? " native" : " natives") + " of " + std::to_string(wrapped) +
           " wrapped\n";
}
