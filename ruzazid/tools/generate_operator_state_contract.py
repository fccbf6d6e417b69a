#!/usr/bin/env python3
"""Writes the operator state's declarations from its contract tables.

properties.table gives every property (name, type, notify, flags, group,
initial value); invokables.table every invokable method by group. Out of
them come the class header (from its template), the write accessors and
the placeholder bodies of the invokables, one file per group, so that no
single file holds the whole contract.

Usage: generate_operator_state_contract.py <contract dir> <template> <output dir>
"""
import os
import re
import sys

# Notify signals that the change fan-out derives from `changed`: a write
# of such a property only emits `changed`, and the fan-out announces it.
FAN_OUT_SIGNALS = {
    "changed", "queueRowsChanged", "selectedSingerQueueRowsChanged", "historyRowsChanged",
    "playbackControlsChanged", "equalizerChanged", "tonightBarRowsChanged", "statusChanged",
    "audiencePresentationChanged", "appearanceChanged", "hotkeysChanged", "singerRowsChanged",
    "singerSelectionChanged", "diagnosticsChanged",
}
# The snapshots that the playback-control publishing compares, by the
# notify signal of the properties they hold.
SNAPSHOTS = {"playbackControlsChanged": "playbackControlValues", "equalizerChanged": "equalizerValues"}
FLAGS = {"const", "write", "custom", "ownsetter", "saves", "debounced"}


class Property:
    def __init__(self, line, number):
        fields = line.split(None, 5)
        if len(fields) < 5:
            raise SystemExit(f"properties.table:{number}: expected at least five columns")
        self.name, self.type, self.notify, flags, self.group = fields[:5]
        self.initial = fields[5].strip() if len(fields) > 5 else ""
        self.flags = set() if flags == "-" else set(flags.split(","))
        if not self.flags <= FLAGS:
            raise SystemExit(f"properties.table:{number}: unknown flags {self.flags - FLAGS}")
        if ("const" in self.flags) != (self.notify == "-"):
            raise SystemExit(f"properties.table:{number}: a constant has no notify signal and only a constant")
        self.setter = "set" + self.name[0].upper() + self.name[1:]
        self.member = self.name + "_"

    @property
    def pointer(self):
        return self.type.endswith("*")

    def param(self):
        return self.type if self.pointer or self.type in ("bool", "int", "double", "quint64") else f"const {self.type}&"


class Invokable:
    def __init__(self, group, text):
        match = re.match(r"^(.*?)\b(\w+)\((.*)\)\s*(const)?$", text)
        if not match:
            raise SystemExit(f"invokables.table: cannot read {text!r}")
        self.group = group
        self.result = match.group(1).strip()
        self.name = match.group(2)
        self.arguments = match.group(3)
        self.const = bool(match.group(4))
        self.text = text

    def definition_arguments(self):
        # Default values belong to the declaration only.
        parts = [a for a in split_arguments(self.arguments)]
        return ", ".join(re.sub(r"\s*=.*$", "", a) for a in parts)

    def argument_names(self):
        return [re.sub(r"\s*=.*$", "", a).split()[-1].lstrip("*&") for a in split_arguments(self.arguments)]


def split_arguments(text):
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch in "(<":
            depth += 1
        elif ch in ")>":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        parts.append(current.strip())
    return parts


def read_properties(path):
    properties = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            if line.strip() and not line.startswith("#"):
                properties.append(Property(line.rstrip("\n"), number))
    names = [p.name for p in properties]
    if len(set(names)) != len(names):
        raise SystemExit("properties.table: a property is listed twice")
    return properties


def read_invokables(path):
    groups, group = {}, None
    with open(path, encoding="utf-8") as table:
        for line in table:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line[1:-1]
                groups[group] = []
            elif group is None:
                raise SystemExit("invokables.table: a method before the first group")
            else:
                own = line.startswith("own ")
                method = Invokable(group, line[4:] if own else line)
                method.own = own
                groups[group].append(method)
    return groups


def default_result(result):
    if result == "void":
        return ""
    return {"bool": "false", "int": "0", "double": "0.0"}.get(result, "{}")


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    contract, template_path, output = sys.argv[1:4]
    properties = read_properties(os.path.join(contract, "properties.table"))
    groups = read_invokables(os.path.join(contract, "invokables.table"))
    invokable_names = {i.name for g in groups.values() for i in g}
    writers = {}  # setter name -> property, for invokables that are also write accessors

    declarations, accessors, storage = [], [], []
    for p in properties:
        parts = [f"Q_PROPERTY({p.type} {p.name} READ {p.name}"]
        if "write" in p.flags:
            parts.append(f"WRITE {p.setter}")
        if "const" in p.flags:
            parts.append("CONSTANT")
        else:
            parts.append(f"NOTIFY {p.notify}")
        declarations.append("  " + " ".join(parts) + ")")
        if "custom" in p.flags:
            accessors.append(f"  {p.type} {p.name}() const;")
        else:
            accessors.append(f"  {p.type} {p.name}() const {{ return {p.member}; }}")
            init = f"{{{p.initial}}}" if p.initial else ("{}" if not p.pointer else "{nullptr}")
            storage.append(f"  {p.type} {p.member}{init};")
        if "ownsetter" in p.flags and "write" not in p.flags:
            raise SystemExit(f"properties.table:{p.name}: ownsetter needs write")
        if ({"saves", "debounced"} & p.flags) and ("write" not in p.flags or "ownsetter" in p.flags):
            raise SystemExit(f"properties.table:{p.name}: only a generated setter saves")
        if "write" in p.flags:
            if p.setter in invokable_names:
                writers[p.setter] = p
            else:
                accessors.append(f"  void {p.setter}({p.param()} value);")

    invokables = []
    for group, methods in groups.items():
        invokables.append(f"  // {group}")
        invokables.extend(f"  Q_INVOKABLE {m.text};" for m in methods)

    with open(template_path, encoding="utf-8") as template_file:
        header = template_file.read()
    for marker, lines in (("PROPERTIES", declarations), ("INVOKABLES", invokables),
                          ("ACCESSORS", accessors), ("STORAGE", storage)):
        header = header.replace(f"  // @{marker}@\n", "\n".join(lines) + "\n")
    os.makedirs(os.path.join(output, "state"), exist_ok=True)
    write_if_changed(os.path.join(output, "state", "zarn_qt_quick_operator_state.h"),
                     "// Generated from the contract tables; edit those and the template.\n" + header)

    def setter_body(p, signature, argument="value"):
        signal = "changed" if p.notify in FAN_OUT_SIGNALS else p.notify
        save = ""
        if "saves" in p.flags or "debounced" in p.flags:
            save = f"  scheduleSettingsSave({'true' if 'debounced' in p.flags else 'false'});\n"
        return (f"{signature} {{\n  if ({p.member} == {argument}) return;\n  {p.member} = {argument};\n"
                f"  emit {signal}();\n{save}}}\n")

    setters = ['#include "state/zarn_qt_quick_operator_state.h"', "",
               "namespace zarn::qtquick {", ""]
    for p in properties:
        if "write" in p.flags and p.setter not in invokable_names and "ownsetter" not in p.flags:
            if p.notify not in FAN_OUT_SIGNALS and p.notify.endswith(")"):
                raise SystemExit(f"{p.name}: a written property needs a notify signal without arguments")
            setters.append(setter_body(p, f"void ZarnQtQuickOperatorState::{p.setter}({p.param()} value)"))
    for signal, function in SNAPSHOTS.items():
        snapshot = [p for p in properties if p.notify == signal]
        setters.append(f"QVariantList ZarnQtQuickOperatorState::{function}() const {{")
        setters.append(f"  QVariantList values;\n  values.reserve({len(snapshot)});")
        for p in snapshot:
            value = f"{p.name}()" if "custom" in p.flags else p.member
            setters.append(f"  values.append(QVariant::fromValue({value}));")
        setters.append("  return values;\n}\n")
    setters.append("}  // namespace zarn::qtquick")
    write_if_changed(os.path.join(output, "state", "operator_state_setters.cpp"), "\n".join(setters) + "\n")

    for group, methods in groups.items():
        body = ['#include "state/zarn_qt_quick_operator_state.h"', "",
                "namespace zarn::qtquick {", ""]
        for m in methods:
            if m.own:
                continue
            if m.name in writers and m.name not in {x.name for x in methods if x is not m}:
                p = writers[m.name]
                body.append(setter_body(p, f"{m.result} ZarnQtQuickOperatorState::{m.name}({m.definition_arguments()})",
                                        m.argument_names()[0]))
                continue
            names = m.argument_names()
            unused = "".join(f"  Q_UNUSED({n});\n" for n in names)
            result = default_result(m.result)
            ret = f"  return {result};\n" if result else ""
            const = " const" if m.const else ""
            body.append(f"{m.result} ZarnQtQuickOperatorState::{m.name}({m.definition_arguments()}){const} {{\n{unused}{ret}}}\n")
        body.append("}  // namespace zarn::qtquick")
        write_if_changed(os.path.join(output, "state", f"operator_state_{group}_contract.cpp"), "\n".join(body) + "\n")


if __name__ == "__main__":
    main()
