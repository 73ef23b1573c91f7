// Writes the room signalling protocol as .proto files, rebuilt from the runtime metadata of
// @livekit/protocol's message classes (the package ships no .proto files). It covers every
// message and enum reachable from SignalRequest and SignalResponse, plus the messages that
// enclose or are nested in those, each in the file and package the classes were generated from.
//
// Usage: node generate_protos.js <output folder> <expected .proto file>...
// The expected files are what the build compiles; a different set fails the run, so a new
// version of the package cannot silently change what gets built.
// Runs on Node 18 and needs nothing beyond the pinned packages.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";

const PROTOCOL_PACKAGE = "@livekit/protocol";
const PROTOCOL_VERSION = "1.53.0";
const RUNTIME_PACKAGE = "@bufbuild/protobuf";
const RUNTIME_MAJOR = 1;
const ROOTS = ["livekit.SignalRequest", "livekit.SignalResponse"];

// protoc's own files for the well-known types a field may use.
const WELL_KNOWN_FILES = {
  "google.protobuf.Any": "google/protobuf/any.proto",
  "google.protobuf.Duration": "google/protobuf/duration.proto",
  "google.protobuf.Empty": "google/protobuf/empty.proto",
  "google.protobuf.FieldMask": "google/protobuf/field_mask.proto",
  "google.protobuf.ListValue": "google/protobuf/struct.proto",
  "google.protobuf.NullValue": "google/protobuf/struct.proto",
  "google.protobuf.Struct": "google/protobuf/struct.proto",
  "google.protobuf.Timestamp": "google/protobuf/timestamp.proto",
  "google.protobuf.Value": "google/protobuf/struct.proto",
};
for (const wrapper of ["Double", "Float", "Int64", "UInt64", "Int32", "UInt32", "Bool", "String", "Bytes"]) {
  WELL_KNOWN_FILES[`google.protobuf.${wrapper}Value`] = "google/protobuf/wrappers.proto";
}

class SchemaError extends Error {}

function fail(message) {
  throw new SchemaError(message);
}

const require = createRequire(import.meta.url);

// The folder of an installed package: resolve its entry point, then walk up to its package.json
// (the packages' export maps hide package.json itself).
function packageRoot(name) {
  let entry;
  try {
    entry = require.resolve(name);
  } catch {
    fail(`${name} is not installed beside generate_protos.js (npm ci installs it from the lock file)`);
  }
  let dir = path.dirname(entry);
  for (;;) {
    const manifest = path.join(dir, "package.json");
    if (fs.existsSync(manifest) && JSON.parse(fs.readFileSync(manifest, "utf8")).name === name) {
      return dir;
    }
    const parent = path.dirname(dir);
    if (parent === dir) fail(`cannot find the package folder of ${name}`);
    dir = parent;
  }
}

function installedVersion(root) {
  return JSON.parse(fs.readFileSync(path.join(root, "package.json"), "utf8")).version;
}

// Checked before anything is imported: another major version of the runtime has a different
// reflection API and would fail with a far less helpful error.
function checkVersions() {
  const protocolRoot = packageRoot(PROTOCOL_PACKAGE);
  const protocolVersion = installedVersion(protocolRoot);
  if (protocolVersion !== PROTOCOL_VERSION) {
    fail(`${PROTOCOL_PACKAGE} ${protocolVersion} is installed, the schema is pinned to ${PROTOCOL_VERSION}`);
  }
  const runtimeVersion = installedVersion(packageRoot(RUNTIME_PACKAGE));
  if (Number(runtimeVersion.split(".")[0]) !== RUNTIME_MAJOR) {
    fail(`${RUNTIME_PACKAGE} ${runtimeVersion} is installed, the generator reads the ${RUNTIME_MAJOR}.x runtime`);
  }
  return protocolRoot;
}

function isMessageType(value) {
  return typeof value === "function" && typeof value.typeName === "string" && typeof value.fields?.list === "function";
}

function enumTypeOf(proto3, value) {
  if (value === null || typeof value !== "object") return undefined;
  try {
    return proto3.getEnumType(value);
  } catch {
    return undefined;
  }
}

// typeName → { kind: "message", type } | { kind: "enum", type }, over everything the package
// exports (its agent files come as namespace objects).
function indexTypes(proto3, exports) {
  const index = new Map();
  const add = (value) => {
    if (isMessageType(value)) {
      index.set(value.typeName, { kind: "message", type: value });
      return true;
    }
    const enumType = enumTypeOf(proto3, value);
    if (enumType) {
      index.set(enumType.typeName, { kind: "enum", type: enumType });
      return true;
    }
    return false;
  };
  for (const value of Object.values(exports)) {
    if (!add(value) && value !== null && typeof value === "object") {
      Object.values(value).forEach(add);
    }
  }
  return index;
}

function listGeneratedModules(dir) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...listGeneratedModules(full));
    else if (entry.name.endsWith("_pb.js")) found.push(full);
  }
  return found.sort();
}

// typeName → the .proto file it was declared in. The runtime metadata does not carry files, but
// the package ships one module per .proto file (protoc-gen-es names x.proto's module x_pb.js).
async function indexFiles(proto3, protocolRoot) {
  const generated = path.join(protocolRoot, "src", "gen");
  const files = new Map();
  for (const modulePath of listGeneratedModules(generated)) {
    const file = path.relative(generated, modulePath).split(path.sep).join("/").replace(/_pb\.js$/, ".proto");
    const exports = await import(pathToFileURL(modulePath).href);
    for (const value of Object.values(exports)) {
      const typeName = isMessageType(value) ? value.typeName : enumTypeOf(proto3, value)?.typeName;
      if (typeName === undefined) continue;
      if (files.has(typeName) && files.get(typeName) !== file) {
        fail(`${typeName} is declared in both ${files.get(typeName)} and ${file}`);
      }
      files.set(typeName, file);
    }
  }
  return files;
}

function parentName(typeName) {
  return typeName.slice(0, typeName.lastIndexOf("."));
}

function shortName(typeName) {
  return typeName.slice(typeName.lastIndexOf(".") + 1);
}

function referencedTypes(field) {
  if (field.kind === "message" || field.kind === "enum") return [field.T.typeName];
  if (field.kind === "map" && field.V.kind !== "scalar") return [field.V.T.typeName];
  return [];
}

// Everything reachable from the roots; a nested type brings its enclosing message, and a
// message brings all its nested types, so every emitted message is complete.
function collectSchema(index, roots) {
  const included = new Set();
  const visit = (typeName) => {
    if (included.has(typeName) || WELL_KNOWN_FILES[typeName]) return;
    const entry = index.get(typeName);
    if (!entry) fail(`${typeName} is used but the package does not export it`);
    included.add(typeName);
    if (index.get(parentName(typeName))?.kind === "message") visit(parentName(typeName));
    if (entry.kind !== "message") return;
    if (entry.type.runtime.syntax !== "proto3") fail(`${typeName} is not a proto3 message`);
    for (const field of entry.type.fields.list()) referencedTypes(field).forEach(visit);
    for (const candidate of index.keys()) {
      if (parentName(candidate) === typeName) visit(candidate);
    }
  };
  roots.forEach(visit);
  return included;
}

function protoCamelCase(name) {
  return name.replace(/_([a-z0-9]?)/g, (_, letter) => letter.toUpperCase());
}

const SIXTY_FOUR_BIT = new Set(["int64", "uint64", "sint64", "fixed64", "sfixed64"]);

function scalarName(ScalarType, number) {
  const name = ScalarType[number];
  if (typeof name !== "string") fail(`unknown scalar type ${number}`);
  return name.toLowerCase();
}

function fieldType(ScalarType, field) {
  switch (field.kind) {
    case "scalar":
      return scalarName(ScalarType, field.T);
    case "enum":
    case "message":
      return `.${field.T.typeName}`;
    case "map": {
      const value = field.V.kind === "scalar" ? scalarName(ScalarType, field.V.T) : `.${field.V.T.typeName}`;
      return `map<${scalarName(ScalarType, field.K)}, ${value}>`;
    }
    default:
      return fail(`field ${field.name} has an unknown kind ${field.kind}`);
  }
}

function fieldLine(runtime, owner, field, insideOneof) {
  const { ScalarType, LongType } = runtime;
  if (field.req || field.delimited || field.default !== undefined) {
    fail(`${owner}.${field.name} uses proto2 features`);
  }
  const type = fieldType(ScalarType, field);
  let label = "";
  if (field.repeated) label = "repeated ";
  else if (field.opt && !insideOneof) label = "optional ";

  const options = [];
  const packable = field.kind === "enum" || (field.kind === "scalar" && !["string", "bytes"].includes(type));
  if (field.repeated && packable && !field.packed) options.push("packed = false");
  if (field.jsonName !== protoCamelCase(field.name)) options.push(`json_name = ${JSON.stringify(field.jsonName)}`);
  if (field.kind === "scalar" && SIXTY_FOUR_BIT.has(type) && field.L === LongType.STRING) {
    options.push("jstype = JS_STRING");
  }
  const suffix = options.length ? ` [${options.join(", ")}]` : "";
  return `${label}${type} ${field.name} = ${field.no}${suffix};`;
}

function emitEnum(enumType, indent) {
  const lines = [`${indent}enum ${shortName(enumType.typeName)} {`];
  const numbers = enumType.values.map((value) => value.no);
  if (new Set(numbers).size !== numbers.length) lines.push(`${indent}  option allow_alias = true;`);
  if (enumType.values[0]?.no !== 0) fail(`${enumType.typeName} does not start with a zero value`);
  for (const value of enumType.values) lines.push(`${indent}  ${value.name} = ${value.no};`);
  lines.push(`${indent}}`);
  return lines;
}

function emitMessage(runtime, index, included, messageType, indent) {
  const typeName = messageType.typeName;
  const lines = [`${indent}message ${shortName(typeName)} {`];
  const inner = `${indent}  `;
  for (const nested of [...included].filter((name) => parentName(name) === typeName).sort()) {
    lines.push(...emitType(runtime, index, included, nested, inner));
  }
  const emittedOneofs = new Set();
  for (const field of messageType.fields.list()) {
    if (!field.oneof) {
      lines.push(inner + fieldLine(runtime, typeName, field, false));
      continue;
    }
    if (emittedOneofs.has(field.oneof.name)) continue;
    emittedOneofs.add(field.oneof.name);
    lines.push(`${inner}oneof ${field.oneof.name} {`);
    for (const member of field.oneof.fields) lines.push(`${inner}  ${fieldLine(runtime, typeName, member, true)}`);
    lines.push(`${inner}}`);
  }
  lines.push(`${indent}}`);
  return lines;
}

function emitType(runtime, index, included, typeName, indent) {
  const entry = index.get(typeName);
  return entry.kind === "enum"
    ? emitEnum(entry.type, indent)
    : emitMessage(runtime, index, included, entry.type, indent);
}

function topLevelName(index, typeName) {
  let name = typeName;
  while (index.get(parentName(name))?.kind === "message") name = parentName(name);
  return name;
}

function renderFiles(runtime, index, files, included) {
  const byFile = new Map();
  for (const typeName of [...included].sort()) {
    const file = files.get(typeName);
    if (!file) fail(`cannot tell which .proto file declares ${typeName}`);
    if (!byFile.has(file)) byFile.set(file, { packages: new Set(), topLevel: [], imports: new Set() });
    const content = byFile.get(file);
    const top = topLevelName(index, typeName);
    content.packages.add(parentName(top));
    if (top === typeName) content.topLevel.push(typeName);
    const entry = index.get(typeName);
    if (entry.kind !== "message") continue;
    for (const field of entry.type.fields.list()) {
      for (const used of referencedTypes(field)) {
        const usedFile = WELL_KNOWN_FILES[used] ?? files.get(used);
        if (usedFile !== file) content.imports.add(usedFile);
      }
    }
  }

  const rendered = new Map();
  for (const [file, content] of byFile) {
    if (content.packages.size !== 1) fail(`${file} mixes packages ${[...content.packages].join(", ")}`);
    const lines = [
      `// Generated by generate_protos.js from ${PROTOCOL_PACKAGE} ${PROTOCOL_VERSION}; do not edit.`,
      'syntax = "proto3";',
      "",
      `package ${[...content.packages][0]};`,
      "",
    ];
    for (const imported of [...content.imports].sort()) lines.push(`import "${imported}";`);
    if (content.imports.size) lines.push("");
    for (const typeName of content.topLevel) {
      lines.push(...emitType(runtime, index, included, typeName, ""), "");
    }
    rendered.set(file, lines.join("\n"));
  }
  return rendered;
}

// Each file is written beside its final name and renamed over it: a failed run leaves no
// half-written schema behind.
function writeFiles(outputDir, rendered) {
  for (const [file, text] of rendered) {
    const target = path.join(outputDir, file);
    fs.mkdirSync(path.dirname(target), { recursive: true });
    const temporary = `${target}.tmp`;
    fs.writeFileSync(temporary, text);
    fs.renameSync(temporary, target);
  }
}

async function main(args) {
  const [outputDir, ...expected] = args;
  if (!outputDir || expected.length === 0) {
    fail("usage: node generate_protos.js <output folder> <expected .proto file>...");
  }
  const protocolRoot = checkVersions();
  const runtime = await import(RUNTIME_PACKAGE);
  const protocol = await import(PROTOCOL_PACKAGE);
  if (protocol.version !== PROTOCOL_VERSION) {
    fail(`${PROTOCOL_PACKAGE} reports version ${protocol.version}, the schema is pinned to ${PROTOCOL_VERSION}`);
  }

  const index = indexTypes(runtime.proto3, protocol);
  const files = await indexFiles(runtime.proto3, protocolRoot);
  const included = collectSchema(index, ROOTS);
  const rendered = renderFiles(runtime, index, files, included);

  const produced = [...rendered.keys()].sort();
  const wanted = [...expected].sort();
  if (produced.join(" ") !== wanted.join(" ")) {
    fail(`the schema spans ${produced.join(", ")} but the build expects ${wanted.join(", ")}`);
  }
  writeFiles(outputDir, rendered);
}

try {
  await main(process.argv.slice(2));
} catch (error) {
  console.error(`generate_protos.js: ${error instanceof SchemaError ? error.message : error.stack}`);
  process.exitCode = 1;
}
