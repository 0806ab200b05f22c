/*
 * Where the library reports a failed JVMTI call: the number of the line,
 * inside the definition of FUNCTION in the source at PATH, of the first
 * checkJvmtiError( after the first line that names CALL; 0 when there is
 * none or the source cannot be read. A definition is a line that starts in
 * the first column, is no comment, and names FUNCTION followed by "(".
 * Plain C, for the unit tests and tests/libc/drive_library.c alike.
 */
#ifndef CLD_TESTS_REPORT_LINE_H
#define CLD_TESTS_REPORT_LINE_H

#include <stdio.h>
#include <string.h>

static inline int cldReportLine(const char* path, const char* function, const char* call) {
    FILE* source = fopen(path, "r");
    if (source == NULL) return 0;
    char definition[256];
    snprintf(definition, sizeof definition, "%s(", function);
    enum { seekingFunction, seekingCall, seekingReport } state = seekingFunction;
    char text[1024];
    int number = 0;
    int found = 0;
    while (found == 0 && fgets(text, sizeof text, source) != NULL) {
        ++number;
        const int defines = text[0] != ' ' && text[0] != '/' && text[0] != '\n' &&
                            strstr(text, definition) != NULL;
        if (state == seekingFunction && defines) state = seekingCall;
        if (state == seekingCall && !defines && strstr(text, call) != NULL) state = seekingReport;
        if (state == seekingReport && strstr(text, "checkJvmtiError(") != NULL) found = number;
    }
    fclose(source);
    return found;
}

#endif
