package org.tolvarin.wrapper;

/**
 * An option given a value it does not take. Its message names both
 * ({@code exclude a.*.b: not a class name, package.* or package.**});
 * a front end that names options in its own syntax takes the reason.
 */
public final class InvalidOption extends Exception {
    private static final long serialVersionUID = 1L;
    /** Why the value is not taken. */
    private final String reason;

    InvalidOption(Option option, String value, String reason) {
        super(option.key() + (value == null ? "" : " " + value) + ": " + reason);
        this.reason = reason;
    }

    /**
     * Why the value is not taken.
     *
     * @return the reason, in a few words
     */
    public String reason() {
        return reason;
    }
}
