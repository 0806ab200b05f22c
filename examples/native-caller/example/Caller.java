package example;

import java.util.List;

/** Loads caller.c's library, whose list comes from classloaderdump's builder. */
public final class Caller {
    private Caller() {
    }

    /** The list [first, second], made through the agent at agentPath. */
    static native List<Object> pair(String agentPath, Object first, Object second);

    /** Arguments: the caller library's path and the agent's, as -agentpath: has it. */
    public static void main(String[] args) {
        System.load(args[0]);
        System.out.println(pair(args[1], "first", "second"));
    }
}
