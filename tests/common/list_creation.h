/*
 * How the library makes a listing's list (createArrayList), as the fake JNI
 * tables of the unit tests and of tests/libc/drive_library.c record it: the
 * JNI calls in order, with the trace lines written between them while
 * tracing is on. One entry a step: a trace line (it ends in "\n") or a call,
 * where "%d" stands for the list's capacity. Plain C, for both.
 */
#ifndef CLD_TESTS_LIST_CREATION_H
#define CLD_TESTS_LIST_CREATION_H

static const char* const cldListCreation[] = {
    "> createArrayList\n",
    "E FindClass\n",
    "FindClass(java/util/ArrayList)",
    "E GetMethodID Constructor\n",
    "GetMethodID(ArrayList class,<init>,(I)V)",
    "E GetMethodID add\n",
    "GetMethodID(ArrayList class,add,(Ljava/lang/Object;)Z)",
    "NewObject(ArrayList class,<init>(I)V,%d)",
    "DeleteLocalRef(ArrayList class)",
    "D freeing find class local ref\n",
    "< createArrayList\n",
};

#define CLD_LIST_CREATION_STEPS ((int)(sizeof cldListCreation / sizeof cldListCreation[0]))

/* Whether a step is a trace line rather than a call. */
static inline int cldIsTraceLine(const char* step) {
    const char* end = step;
    while (*end != '\0') ++end;
    return end != step && end[-1] == '\n';
}

#endif
