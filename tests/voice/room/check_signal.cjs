// Checks C++-encoded room signalling messages with @livekit/protocol's own classes.
//
//   node check_signal.cjs <node_modules> decode <request|response> <expected JSON>
//     stdin: a SignalRequest or SignalResponse in binary. Decodes it with the package, compares
//     its JSON form with the expected one, and writes the package's own encoding to stdout.
//   node check_signal.cjs <node_modules> schema
//     stdin: a FileDescriptorSet of the compiled schema. Compares every message and enum in it
//     with the package's metadata, and requires every type reachable from the two roots.
//
// Exits 1 with the differences on stderr.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { createRequire } = require("node:module");

const [nodeModules, mode, ...args] = process.argv.slice(2);
const load = createRequire(path.join(path.resolve(nodeModules), "..", "package.json"));
const protocol = load("@livekit/protocol");
const runtime = load("@bufbuild/protobuf");

const ROOTS = { request: protocol.SignalRequest, response: protocol.SignalResponse };

function differences(expected, actual, where, found) {
  const isObject = (value) => value !== null && typeof value === "object";
  if (Array.isArray(expected) || Array.isArray(actual)) {
    if (!Array.isArray(expected) || !Array.isArray(actual) || expected.length !== actual.length) {
      found.push(`${where}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
      return found;
    }
    expected.forEach((item, i) => differences(item, actual[i], `${where}[${i}]`, found));
    return found;
  }
  if (isObject(expected) && isObject(actual)) {
    for (const key of new Set([...Object.keys(expected), ...Object.keys(actual)])) {
      differences(expected[key], actual[key], where ? `${where}.${key}` : key, found);
    }
    return found;
  }
  if (expected !== actual) {
    found.push(`${where || "(root)"}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
  }
  return found;
}

function decode(kind, expectedJson) {
  const type = ROOTS[kind];
  if (!type) throw new Error(`unknown message kind ${kind}`);
  const message = type.fromBinary(fs.readFileSync(0));
  const found = differences(JSON.parse(expectedJson), message.toJson(), "", []);
  if (found.length) return found;
  process.stdout.write(message.toBinary());
  return [];
}

// The parts of a field that decide its wire form and JSON form.
function describeField(field) {
  const typeOf = (kind, T) => (kind === "scalar" ? runtime.ScalarType[T] : T.typeName);
  return {
    no: field.no,
    name: field.name,
    jsonName: field.jsonName,
    kind: field.kind,
    type: field.kind === "map" ? `map<${runtime.ScalarType[field.K]}, ${typeOf(field.V.kind, field.V.T)}>` : typeOf(field.kind, field.T),
    repeated: field.repeated,
    packed: field.packed,
    optional: field.opt,
    oneof: field.oneof?.name ?? null,
  };
}

function describe(entry) {
  if (entry.kind === "enum") return entry.type.values.map(({ no, name }) => ({ no, name }));
  return entry.type.fields.list().map(describeField);
}

function packageTypes() {
  const types = new Map();
  const add = (value) => {
    if (typeof value === "function" && typeof value.typeName === "string" && value.fields) {
      types.set(value.typeName, { kind: "message", type: value });
      return true;
    }
    try {
      const enumType = runtime.proto3.getEnumType(value);
      types.set(enumType.typeName, { kind: "enum", type: enumType });
      return true;
    } catch {
      return false;
    }
  };
  for (const value of Object.values(protocol)) {
    if (!add(value) && value !== null && typeof value === "object") Object.values(value).forEach(add);
  }
  return types;
}

function reachable(roots) {
  const names = new Set();
  const visit = (type) => {
    if (names.has(type.typeName)) return;
    names.add(type.typeName);
    if (!type.fields) return;
    for (const field of type.fields.list()) {
      if (field.kind === "message" || field.kind === "enum") visit(field.T);
      if (field.kind === "map" && field.V.kind !== "scalar") visit(field.V.T);
    }
  };
  roots.forEach(visit);
  return names;
}

function compareSchema() {
  const set = runtime.FileDescriptorSet.fromBinary(fs.readFileSync(0));
  const descriptors = runtime.createDescriptorSet(set);
  const compiled = runtime.createRegistryFromDescriptors(descriptors);
  const known = packageTypes();
  const found = [];
  const names = [...descriptors.messages.keys(), ...descriptors.enums.keys()].filter((name) => !name.startsWith("google."));
  for (const name of names) {
    const mine = descriptors.messages.has(name)
      ? { kind: "message", type: compiled.findMessage(name) }
      : { kind: "enum", type: compiled.findEnum(name) };
    const theirs = known.get(name);
    if (!theirs) {
      found.push(`${name}: not in the package`);
      continue;
    }
    differences(describe(theirs), describe(mine), name, found);
  }
  for (const name of reachable(Object.values(ROOTS))) {
    if (!names.includes(name)) found.push(`${name}: missing from the compiled schema`);
  }
  if (!found.length) console.log(`${names.length} types match the package`);
  return found;
}

function main() {
  if (mode === "decode") return decode(args[0], args[1]);
  if (mode === "schema") return compareSchema();
  throw new Error(`unknown mode ${mode}`);
}

try {
  const found = main();
  if (found.length) {
    console.error(found.join("\n"));
    process.exitCode = 1;
  }
} catch (error) {
  console.error(error.stack);
  process.exitCode = 1;
}
