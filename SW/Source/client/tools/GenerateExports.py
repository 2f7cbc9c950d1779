#!/usr/bin/env python3
"""Turns Kelto.exports (one C declaration a line) into what the build needs from it.

    GenerateExports.py map     Kelto.exports out.map   the linker version script: the listed names only
    GenerateExports.py check   Kelto.exports out.c     a C source repeating every declaration after Kelto.h,
                                                        so a declaration that differs is a compile error
    GenerateExports.py cclient Kelto.exports out.c     a C program that dlopens the library named by its
                                                        argument and resolves every listed name
"""
import re
import sys

DECLARATION = re.compile(r"^(?P<result>[^()]*?)\b(?P<name>[A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+)\s*\((?P<args>.*)\)\s*;$")


def read_declarations(path):
    declarations = []
    with open(path, encoding="utf-8") as listing:
        for number, line in enumerate(listing, 1):
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            match = DECLARATION.match(text)
            if match is None:
                sys.exit(f"{path}:{number}: not a declaration: {text}")
            declarations.append((match.group("name"), text))
    names = [name for name, _ in declarations]
    repeated = sorted({name for name in names if names.count(name) > 1})
    if repeated:
        sys.exit(f"{path}: listed twice: {', '.join(repeated)}")
    return declarations


def version_script(declarations):
    lines = ["/* Generated from Kelto.exports: only the listed functions are global in libKelto.so. */", "{",
             "  global:"]
    lines += [f"    {name};" for name, _ in declarations]
    lines += ["  local: *;", "};", ""]
    return "\n".join(lines)


def header_check(declarations):
    lines = ["/* Generated from Kelto.exports: every listed declaration again after Kelto.h. */",
             '#include "Kelto.h"', ""]
    lines += [text for _, text in declarations]
    lines += ["", "int KeltoHeaderCheckCount(void);",
              f"int KeltoHeaderCheckCount(void) {{ return {len(declarations)}; }}", ""]
    return "\n".join(lines)


def c_client(declarations):
    lines = ["/* Generated from Kelto.exports: loads the library named by argv[1] and resolves every listed",
             " * name with the type Kelto.h gives it; prints each name it cannot resolve and \"resolved N\". */",
             "#include <dlfcn.h>", "#include <stdio.h>", '#include "Kelto.h"', "",
             "int main(int argc, char** argv)", "{", "    void* library;", "    int resolved = 0;",
             "    int missing = 0;",
             "    if (argc < 2) { fprintf(stderr, \"usage: %s libKelto.so\\n\", argv[0]); return 2; }",
             "    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);",
             "    if (library == NULL) { printf(\"dlopen: %s\\n\", dlerror()); return 3; }"]
    for name, _ in declarations:
        lines += ["    {",
                  f"        __typeof__(&{name}) function = (__typeof__(&{name}))dlsym(library, \"{name}\");",
                  f"        if (function != NULL) ++resolved; else {{ printf(\"missing {name}\\n\"); ++missing; }}",
                  "    }"]
    lines += ["    /* Before System_Initialize there is no system: 0 units. */",
              "    {",
              "        __typeof__(&System_get_Units_Count) count = "
              "(__typeof__(&System_get_Units_Count))dlsym(library, \"System_get_Units_Count\");",
              "        printf(\"units %d\\n\", count != NULL ? count() : -1);",
              "    }",
              "    printf(\"resolved %d\\n\", resolved);",
              "    /* Not closed: the library's process-wide objects live until the process ends. */",
              "    return missing == 0 ? 0 : 1;", "}", ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("map", "check", "cclient"):
        sys.exit(__doc__)
    declarations = read_declarations(sys.argv[2])
    text = {"map": version_script, "check": header_check, "cclient": c_client}[sys.argv[1]](declarations)
    with open(sys.argv[3], "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
