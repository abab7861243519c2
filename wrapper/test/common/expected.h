// What the fixture program Shapes prints, wrapped or not, and the report of
// its calls, for the tests of wrapping at build time and at load time.
#pragma once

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
// (or folder) the classes were wrapped in.
inline constexpr char kShapesCounts[] =
    "  Shapes.add(II)I: 2\n"
    "  Shapes.greet(Ljava/lang/String;)Ljava/lang/String;: 1\n"
    "  Shapes.increment([I)V: 1\n"
    "  Shapes.isEmpty([Ljava/lang/Object;)Z: 2\n"
    "  Shapes.mix(BSCIJFDZ)J: 1\n"
    "  Shapes.offset(I)I: 1\n"
    "  Shapes.registered(I)I: 1\n"
    "  Shapes.reversed([I)[I: 1\n"
    "  Shapes.scale(DF)D: 1\n"
    "  Shapes.upper(C)C: 1\n"
    "  Shapes.utf8(Ljava/lang/String;)[B: 1\n";
