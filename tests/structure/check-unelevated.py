#!/usr/bin/env python3
"""Checks NSIS scripts for writes that a user without administrator rights cannot make.

What runs unelevated:
  - every function and section of a file named with --whole-file (the per-user step);
  - in the other files, each function with the line "; runs unelevated" in the comment above its
    Function line. In a script that starts as the user (RequestExecutionLevel user), .onInit and
    un.onInit run before any elevation and must carry the marker; so must every function that unelevated
    code calls.
Unelevated code (with the macros of the scanned files expanded in it, and the scanned files' !defines
substituted) must not write the registry under HKLM, HKCR, HKU or SHCTX, must not switch to the
all-users shell folders, and must not write, delete, copy or rename into the program folder ($INSTDIR,
$EXEDIR of an installed program, $OUTDIR), Program Files, Windows, ProgramData or another user's profile,
neither directly nor through a variable that holds such a path (StrCpy, Push/Pop/Exch, a function's
arguments, a value read from HKLM), nor through icacls, reg and the like started with Exec.

Usage: check-unelevated.py [--whole-file FILE]... FILE...
Prints one line per finding, "<file>:<line>: <function>: <what>", and exits 1 when there is one, 0
when there is none, 2 on wrong usage.
"""

import argparse
import re
import sys

MARKER = "; runs unelevated"
ENTRY_POINTS = (".onInit", "un.onInit")

# Paths a user without rights cannot write: the program folder, the machine's folders, other profiles.
PROTECTED = re.compile(
    r"\$(INSTDIR|OUTDIR|EXEDIR|EXEPATH|PROGRAMFILES(32|64)?|COMMONFILES(32|64)?|WINDIR|SYSDIR|RESOURCES"
    r"(_LOCALIZED)?|CDBURN_AREA)\b"
    r"|\$%(ProgramFiles(\(x86\))?|ProgramW6432|CommonProgramFiles(\(x86\))?|windir|SystemRoot|SystemDrive"
    r"|ProgramData|ALLUSERSPROFILE|PUBLIC)%"
    r"|\b[A-Z]:\\(Program Files|Windows|ProgramData|Users)\b"
    r"|\\\.\.(\\|$|[\"'`])",
    re.IGNORECASE)
MACHINE_ROOTS = re.compile(r"^(HKLM(32|64)?|HKEY_LOCAL_MACHINE|HKCR(32|64)?|HKEY_CLASSES_ROOT|HKU|HKEY_USERS"
                           r"|SHCTX|SHELL_CONTEXT)$", re.IGNORECASE)
MACHINE_KEY_TEXT = re.compile(r"\b(HKLM|HKEY_LOCAL_MACHINE|HKCR|HKEY_CLASSES_ROOT|HKU|HKEY_USERS)\b",
                              re.IGNORECASE)
# Environment variables and HKLM values that name the machine's folders.
MACHINE_ENV = re.compile(r"^(ProgramFiles|ProgramW6432|CommonProgramFiles|windir|SystemRoot|ProgramData"
                         r"|ALLUSERSPROFILE|PUBLIC)$", re.IGNORECASE)
# Tools that change files, rights or the registry when started with such a path or key.
WRITING_TOOLS = re.compile(r"(^|[\\\s\"'`])(icacls|cacls|xcacls|takeown|reg|regedit|regini|copy|xcopy|robocopy"
                           r"|move|del|erase|rd|rmdir|mkdir|md|ren|rename|attrib|cmd)(\.exe)?([\s\"'`]|$)",
                           re.IGNORECASE)
WRITING_APIS = re.compile(r"::(CreateFile|CopyFile|MoveFile|DeleteFile|CreateDirectory|RemoveDirectory"
                          r"|SetFileSecurity|SetNamedSecurityInfo|SetFileAttributes|ReplaceFile|CreateHardLink"
                          r"|CreateSymbolicLink|RegSetValue|RegSetKeyValue|RegCreateKey|RegDeleteKey"
                          r"|RegDeleteValue|RegDeleteTree|SHFileOperation)", re.IGNORECASE)

# command: indexes of the arguments (after its /options) that name a place it writes.
FILE_WRITES = {
    "delete": (0,), "rmdir": (0,), "setoutpath": (0,), "createdirectory": (0,), "copyfiles": (1,),
    "rename": (0, 1), "writeinistr": (0,), "deleteinistr": (0,), "deleteinisec": (0,), "flushini": (0,),
    "createshortcut": (0,), "writeuninstaller": (0,), "setfileattributes": (0,),
}
REGISTRY_WRITES = {"writeregstr", "writeregexpandstr", "writeregdword", "writeregbin", "writeregmultistr",
                   "writeregnone", "deleteregkey", "deleteregvalue"}
EXECS = {"exec", "execwait", "execshell", "execshellwait", "nsexec::exec", "nsexec::exectolog",
         "nsexec::exectostack"}
VARIABLE = re.compile(r"\$(\{|\()?([A-Za-z_][A-Za-z0-9_.]*|[0-9]|R[0-9])")


def tokens(line):
    """Splits a statement into its words; quotes (" ' `) group and are removed. Stops at a comment."""
    words, word, quote, started = [], "", None, False
    i = 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == quote:
                quote = None
            elif c == "$" and line[i + 1:i + 2] == "\\" and i + 2 < len(line):
                word += line[i:i + 3]  # $\" and the like
                i += 2
            else:
                word += c
        elif c in "\"'`" and not word:
            quote, started = c, True
        elif c.isspace():
            if word or started:
                words.append(word)
            word, started = "", False
        elif c in ";#" and not word and not started:
            break
        else:
            word += c
        i += 1
    if word or started:
        words.append(word)
    return words


class Body:
    def __init__(self, kind, name, path, line, marked):
        self.kind, self.name, self.path, self.line, self.marked = kind, name, path, line, marked
        self.statements = []  # (path, line number, words)


def read_scripts(paths):
    """The statements of every file, with line continuations joined and block comments removed."""
    files = {}
    for path in paths:
        try:
            with open(path, encoding="utf-8-sig") as f:
                raw = f.read().split("\n")
        except OSError as error:
            print(f"check-unelevated: cannot read {path}: {error}", file=sys.stderr)
            sys.exit(2)
        lines, pending, start, in_block = [], "", 0, False
        for number, text in enumerate(raw, 1):
            if in_block:
                if "*/" in text:
                    text, in_block = text.split("*/", 1)[1], False
                else:
                    continue
            if text.lstrip().startswith("/*"):
                if "*/" not in text:
                    in_block = True
                    continue
                text = text.split("*/", 1)[1]
            if not pending:
                start = number
            if text.endswith("\\") and not text.lstrip().startswith((";", "#")):
                pending += text[:-1] + " "
                continue
            lines.append((start, pending + text))
            pending = ""
        files[path] = lines
    return files


def parse(files, whole_files):
    defines, macros, functions, sections = {}, {}, {}, []
    user_level = set()
    for path, lines in files.items():
        current, comments = None, []
        for number, text in lines:
            stripped = text.strip()
            if stripped.startswith((";", "#")) or not stripped:
                comments = comments + [stripped] if stripped else []
                continue
            words = tokens(stripped)
            if not words:
                continue
            head = words[0].lower()
            if head == "!define" and len(words) >= 3 and not words[1].startswith("/"):
                defines[words[1]] = words[2]
            elif head == "!searchreplace" and len(words) >= 2:
                defines[words[1]] = ""
            elif head == "requestexecutionlevel" and len(words) > 1 and words[1].lower() == "user":
                user_level.add(path)
            elif head == "!macro" and len(words) >= 2:
                current = Body("macro", words[1], path, number, False)
                current.params = words[2:]
                macros[words[1]] = current
            elif head == "!macroend":
                current = None
            elif head == "function" and len(words) >= 2:
                marked = MARKER in comments or path in whole_files
                current = Body("function", words[1], path, number, marked)
                functions.setdefault(words[1], []).append(current)
            elif head == "section" or head == "section-":
                current = Body("section", " ".join(words[1:2]) or "(Section)", path, number, path in whole_files)
                sections.append(current)
            elif head in ("functionend", "sectionend"):
                current = None
            elif current is not None:
                current.statements.append((path, number, stripped))
            comments = []
    return defines, macros, functions, sections, user_level


def substitute(text, defines, depth=0):
    if depth > 20:
        return text
    result = re.sub(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}", lambda m: defines.get(m.group(1), m.group(0)), text)
    return result if result == text else substitute(result, defines, depth + 1)


def expand(statements, defines, macros, depth=0):
    """The statements with the scanned files' macros inserted (parameters substituted)."""
    out = []
    for path, number, text in statements:
        text = substitute(text, defines)
        words = tokens(text)
        if not words:
            continue
        name, args = None, []
        if words[0].lower() == "!insertmacro" and len(words) >= 2:
            name, args = words[1], words[2:]
        elif words[0] == "${CallArtificialFunction}" and len(words) >= 2:
            name = words[1]
        if name in macros and depth < 20:
            macro = macros[name]
            values = dict(zip(macro.params, args))
            body = [(p, n, re.sub(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}",
                                  lambda m: values.get(m.group(1), m.group(0)), t))
                    for p, n, t in macro.statements]
            out.extend((p, n, t, f"{name} at {path}:{number}") for p, n, t, _ in
                       expand([(p, n, t) for p, n, t in body], defines, macros, depth + 1))
        else:
            out.append((path, number, text, None))
    return out


def is_register(name):
    return re.fullmatch(r"[0-9]|R[0-9]", name) is not None


class Checker:
    def __init__(self, defines, macros, functions, sections, whole_files, user_level):
        self.defines, self.macros, self.functions = defines, macros, functions
        self.sections, self.whole_files, self.user_level = sections, whole_files, user_level
        self.findings = []
        self.global_taint = set()
        self.tainted_input = set()  # functions called with a protected path on the stack

    def tainted(self, text, local):
        if PROTECTED.search(text):
            return True
        for match in VARIABLE.finditer(text):
            if match.group(1):
                continue
            name = match.group(2)
            if name in (local if is_register(name) else self.global_taint):
                return True
        return False

    def assign(self, name, taint, local):
        name = name.lstrip("$")
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*|[0-9]|R[0-9]", name):
            return
        target = local if is_register(name) else self.global_taint
        if taint:
            if name not in target:
                target.add(name)
                self.changed = True
        elif is_register(name):
            target.discard(name)

    def walk(self, body, statements, report):
        """One pass over the statements in order: taint of variables and of the stack, and findings."""
        local = set()
        stack = []
        bottom = body.name in self.tainted_input
        calls = []

        def pop():
            return stack.pop() if stack else bottom

        for path, number, text, via in statements:
            words = tokens(text)
            head = words[0].lower()
            args = [w for w in words[1:] if not (w.startswith("/") and len(w) > 1 and w[1:2].isalpha())]
            where = f"{path}:{number}: {body.kind} {body.name}" + (f" (macro {via})" if via else "")

            def finding(what):
                if report:
                    self.findings.append(f"{where}: {what}")

            if head == "strcpy" and len(words) >= 3:
                self.assign(words[1], self.tainted(words[2], local), local)
            elif head in ("readregstr", "readregexpandstr", "readregdword") and len(words) >= 3:
                self.assign(words[1], MACHINE_KEY_TEXT.search(words[2]) is not None, local)
            elif head == "readenvstr" and len(words) >= 3:
                self.assign(words[1], MACHINE_ENV.match(words[2]) is not None, local)
            elif head in ("expandenvstrings", "getfullpathname") and len(words) >= 3:
                self.assign(words[-2] if head == "getfullpathname" and words[1].startswith("/") else words[1],
                            self.tainted(words[-1], local) or "%" in words[-1], local)
            elif head == "push" and len(words) >= 2:
                stack.append(self.tainted(words[1], local))
            elif head == "pop" and len(words) >= 2:
                self.assign(words[1], pop(), local)
            elif head == "exch":
                if len(words) >= 2 and words[1].startswith("$"):
                    name = words[1].lstrip("$")
                    old = name in (local if is_register(name) else self.global_taint)
                    self.assign(words[1], pop(), local)
                    stack.append(old)
                elif len(stack) >= 2:
                    stack[-1], stack[-2] = stack[-2], stack[-1]
            elif head == "call" and len(words) >= 2:
                target = words[1]
                if target.startswith("$"):
                    finding(f"Call {target}: a call through a variable cannot be checked")
                else:
                    calls.append((target, where))
                    if any(stack) or bottom:
                        if target not in self.tainted_input:
                            self.tainted_input.add(target)
                            self.changed = True
                stack = []
            elif head in FILE_WRITES:
                for index in FILE_WRITES[head]:
                    if index < len(args) and self.tainted(args[index], local):
                        finding(f"{words[0]} {args[index]}: writes where a user without administrator rights cannot")
            elif head == "file":
                target = next((w[7:] for w in words[1:] if w.lower().startswith("/oname=")), "$OUTDIR")
                if self.tainted(target, local):
                    finding(f"File into {target}: writes where a user without administrator rights cannot")
            elif head == "fileopen" and len(words) >= 4 and words[3].lower() in ("w", "a"):
                if self.tainted(words[2], local):
                    finding(f"FileOpen {words[2]} {words[3]}: writes where a user without administrator rights cannot")
            elif head in REGISTRY_WRITES:
                if args and MACHINE_ROOTS.match(args[0]):
                    finding(f"{words[0]} {args[0]}: writes the machine's registry, which a user without "
                            "administrator rights cannot")
            elif head == "setshellvarcontext" and len(words) >= 2 and words[1].lower() == "all":
                finding("SetShellVarContext all: the all-users folders are the machine's, which a user without "
                        "administrator rights cannot write")
            elif head in EXECS:
                line = " ".join(self.value(w, statements, local) for w in words[1:])
                program, _, rest = line.partition(" ")
                if WRITING_TOOLS.search(line) and (self.tainted(rest, local) or MACHINE_KEY_TEXT.search(rest)):
                    finding(f"{words[0]} {' '.join(words[1:])}: starts a tool that changes what a user without "
                            "administrator rights cannot")
            elif head.startswith("system::call") and len(words) >= 2 and WRITING_APIS.search(words[1]):
                if self.tainted(words[1], local) or re.search(r"0x8000000[0-3]", words[1]):
                    finding(f"System::Call {words[1]}: writes where a user without administrator rights cannot")
            elif head.startswith("accesscontrol::"):
                finding(f"{words[0]}: changes access rights, which a user without administrator rights cannot")
        return calls

    def function(self, name, path):
        """The function of that name in the file (each .nsi is a program of its own), or one included."""
        group = self.functions.get(name, [])
        return next((f for f in group if f.path == path), group[0] if group else None)

    def value(self, word, statements, local):
        """A word with the last StrCpy of each register in it resolved (for the command lines of Exec)."""
        result = word
        for _, _, text, _ in statements:
            w = tokens(text)
            if len(w) >= 3 and w[0].lower() == "strcpy" and w[1].startswith("$") and w[1] in result:
                result = result.replace(w[1], w[2])
        return result

    def run(self):
        for path in self.user_level - self.whole_files:
            for name in ENTRY_POINTS:
                function = self.function(name, path)
                if function and function.path == path and not function.marked:
                    self.findings.append(f"{path}:{function.line}: function {name} runs before any elevation "
                                         f"but lacks the line \"{MARKER}\" above it")
        roots = [f for group in self.functions.values() for f in group if f.marked]
        roots += [s for s in self.sections if s.marked]
        bodies = {id(b): (b, expand(b.statements, self.defines, self.macros)) for b in roots}
        # Taint of globals and of functions' arguments, to a fixed point; then the findings.
        self.changed = True
        rounds = 0
        while self.changed and rounds < 20:
            self.changed = False
            rounds += 1
            for body, statements in bodies.values():
                self.walk(body, statements, report=False)
        for body, statements in bodies.values():
            for target, where in self.walk(body, statements, report=True):
                callee = self.function(target, body.path)
                if callee is not None and not callee.marked:
                    self.findings.append(f"{where}: calls {target}, which lacks the line \"{MARKER}\" above it "
                                         "(everything unelevated code calls must carry it, and is checked)")
        return self.findings


def main():
    parser = argparse.ArgumentParser(description="Checks NSIS scripts for writes that need administrator rights "
                                     "in code that runs without them.")
    parser.add_argument("--whole-file", action="append", default=[], metavar="FILE",
                        help="a script that runs unelevated as a whole")
    parser.add_argument("files", nargs="+", metavar="FILE")
    options = parser.parse_args()
    paths = list(dict.fromkeys(options.files + options.whole_file))
    files = read_scripts(paths)
    defines, macros, functions, sections, user_level = parse(files, set(options.whole_file))
    findings = Checker(defines, macros, functions, sections, set(options.whole_file), user_level).run()
    for line in findings:
        print(line)
    if findings:
        print(f"check-unelevated: {len(findings)} finding(s)", file=sys.stderr)
        return 1
    print(f"check-unelevated: {sum(f.marked for group in functions.values() for f in group)} unelevated functions, "
          f"{sum(s.marked for s in sections)} sections checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
