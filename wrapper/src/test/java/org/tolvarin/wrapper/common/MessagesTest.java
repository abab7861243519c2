package org.tolvarin.wrapper.common;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

/** A text's first line, as a refusal shows a tool's or a rewriter's message. */
class MessagesTest {
    @Test
    void aTextsFirstLineWhateverItsLineBreak() {
        String[][] cases = {{"one line", "one line"}, {"first\nsecond", "first"}, {"first\r\nsecond", "first"},
                            {"first\rsecond", "first"}, {"\nsecond", ""}, {"", ""}};
        for (String[] each : cases) assertEquals(each[1], Messages.firstLine(each[0]), each[0]);
    }
}
