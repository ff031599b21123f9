// What the page's tests share: where things are (from the environment ctest sets), the native
// programs run into temporary folders, and the level files the tests make.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, writeFileSync, mkdirSync, copyFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const here = new URL(".", import.meta.url).pathname;
export const source = process.env.KZ_SOURCE || join(here, "../..");
export const page = process.env.KZ_PAGE || join(source, "build-web/kz.html");
export const nodeModule = process.env.KZ_NODE_MODULE || join(source, "build-web/web/kz_node.js");
export const native = process.env.KZ_NATIVE || join(source, "build");
export const examples = join(source, "examples");

export const temporary = (what) => mkdtempSync(join(tmpdir(), `kz-${what}-`));

// Runs a native program; its standard output.
export function run(program, args, options = {}) {
  return execFileSync(join(native, program), args, { encoding: "buffer", stdio: ["pipe", "pipe", "pipe"], ...options });
}

// Every file of a folder, by name.
export function folderFiles(dir) {
  const files = new Map();
  for (const name of readdirSync(dir).sort()) files.set(name, readFileSync(join(dir, name)));
  return files;
}

// COUNT level files of 2,048 bytes, 0101.lvl on (rank 1), style byte at offset 27 among 4 styles,
// made of runs and repeats as levels are, from a fixed seed: compressible like real levels.
export function makeLevels(count, ranks = 1) {
  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 16;
  const files = [];
  const perRank = Math.ceil(count / ranks);
  for (let i = 0; i < count; i++) {
    const bytes = new Uint8Array(2048);
    for (let p = 0; p < bytes.length;) {
      const run = 1 + (random() % 24);
      const value = random() % 5 === 0 ? random() & 255 : 0;
      for (let k = 0; k < run && p < bytes.length; k++) bytes[p++] = value;
    }
    bytes[27] = random() % 4;
    const rank = 1 + Math.floor(i / perRank);
    const level = 1 + (i % perRank);
    files.push({ name: String(rank).padStart(2, "0") + String(level).padStart(2, "0") + ".lvl", bytes });
  }
  return files;
}

// A DAT file of the given level files, packed by the native dattool.
export function nativeDat(levels, name = "levels.dat") {
  const dir = temporary("dat");
  const names = levels.map((l) => { writeFileSync(join(dir, l.name), l.bytes); return join(dir, l.name); });
  run("dattool", ["pack", join(dir, name), ...names]);
  return readFileSync(join(dir, name));
}

// What the native dattool extract writes for DAT.
export function nativeExtract(dat) {
  const dir = temporary("extract");
  writeFileSync(join(dir, "in.dat"), dat);
  run("dattool", ["extract", join(dir, "in.dat"), join(dir, "out")]);
  return folderFiles(join(dir, "out"));
}

// What the native gsettool unpack writes for the example set.
export function nativeUnpack() {
  const dir = temporary("unpack");
  run("gsettool", ["unpack", join(examples, "graphicset/example.set"), join(examples, "graphicset/example.dat"), join(dir, "out")]);
  return folderFiles(join(dir, "out"));
}

// The DAT files and standard output of packbuilder with ARGS in a copy of the example levels.
export function nativePack(args) {
  const dir = temporary("pack");
  for (const name of readdirSync(join(examples, "levels"))) {
    if (name.endsWith(".lvl")) copyFileSync(join(examples, "levels", name), join(dir, name));
  }
  const report = run("packbuilder", ["-C", dir, ...args]);
  const dats = new Map([...folderFiles(dir)].filter(([name]) => name.endsWith(".dat")));
  return { report: report.toString("latin1"), dats };
}

// The dattool message (without "dattool: " and the path's folder) for a file it refuses.
export function nativeRefusal(verb, bytes, name) {
  const dir = temporary("refusal");
  mkdirSync(join(dir, "in"));
  writeFileSync(join(dir, "in", name), bytes);
  try {
    run("dattool", [verb, name, ...(verb === "extract" ? ["out"] : [])], { cwd: join(dir, "in") });
  } catch (e) {
    return e.stderr.toString().trim().split("\n").map((l) => l.replace(/^dattool: /, ""));
  }
  throw new Error(`dattool ${verb} took ${name}`);
}

export const exampleLevels = () =>
  readdirSync(join(examples, "levels")).filter((n) => n.endsWith(".lvl")).sort()
    .map((name) => ({ name, bytes: readFileSync(join(examples, "levels", name)) }));

// The files of a ZIP archive, by name, as Python's zipfile reads them (every CRC checked).
export function unzip(bytes) {
  const dir = temporary("unzip");
  writeFileSync(join(dir, "all.zip"), bytes);
  const script = "import zipfile,sys,base64,json\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
    + "print(json.dumps([[i.filename, base64.b64encode(z.read(i)).decode()] for i in z.infolist()]))";
  const listing = JSON.parse(execFileSync("/usr/bin/python3", ["-c", script, join(dir, "all.zip")], { encoding: "utf8", maxBuffer: 1 << 28 }));
  return new Map(listing.map(([name, b64]) => [name, Buffer.from(b64, "base64")]));
}

// A DAT file's refusal with the section's offset taken out and put at the end: dattool says
// "NAME: section N at offset O: REASON", the library may say the offset elsewhere in the line.
export function sameWords(message) {
  const offset = (message.match(/(?: at offset |\(offset )(\d+)/) || [])[1];
  return `${message.replace(/ at offset \d+| \(offset \d+\)/, "")} @${offset}`;
}
