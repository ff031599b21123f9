// The wrapper (kz_web.cpp) under node: every file it hands out is the file the native program
// writes, byte for byte, and a refusal comes back as the library's message.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import * as t from "./support.mjs";

let kz;
before(async () => {
  kz = await createRequire(import.meta.url)(t.nodeModule)();
});

const put = (path, bytes) => {
  const dir = path.slice(0, path.lastIndexOf("/"));
  let at = "";
  for (const part of dir.split("/").filter(Boolean)) { at += "/" + part; try { kz.FS.mkdir(at); } catch { /* there */ } }
  kz.FS.writeFile(path, bytes);
};
const asMap = (files) => new Map(files.map((f) => [f.name, Buffer.from(f.bytes)]));

test("a DAT file of 250 levels: its sections listed and extracted as dattool extract writes them", () => {
  const levels = t.makeLevels(250);
  const dat = t.nativeDat(levels);
  put("/w/levels.dat", dat);
  const listing = kz.datSections("/w/levels.dat");
  assert.equal(listing.error, undefined);
  assert.equal(listing.sections.length, 250);
  assert.deepEqual(listing.sections.map((s) => s.style), levels.map((l) => l.bytes[27]));
  assert.ok(listing.sections.every((s) => s.checksumOk && s.unpacked === 2048));
  const out = kz.datExtract("/w/levels.dat");
  assert.deepEqual(asMap(out.files), t.nativeExtract(dat));
  assert.equal(kz.datDecodeAll("/w/levels.dat"), 250);
});

test("damaged DAT files are refused with dattool's words, and the next call works", () => {
  const dat = t.nativeDat(t.makeLevels(3));
  const cases = [
    ["cut.dat", dat.subarray(0, dat.length - 5)],       // the last section reaches past the end
    ["header.dat", dat.subarray(0, 4)],                  // the end inside the first header
  ];
  for (const [name, bytes] of cases) {
    put(`/w/${name}`, bytes);
    const refused = kz.datSections(`/w/${name}`);
    assert.ok(refused.error, name);
    assert.ok(t.nativeRefusal("test", bytes, name).map(t.sameWords).includes(t.sameWords(refused.error)), `${name}: ${refused.error}`);
  }
  const flipped = Buffer.from(dat);
  flipped[30] ^= 0x55;  // a data byte of section 0: its checksum no longer holds
  put("/w/flipped.dat", flipped);
  const listing = kz.datSections("/w/flipped.dat");
  assert.equal(listing.sections[0].checksumOk, false);
  // The library stops at the first fault; dattool test goes on to try the decode as well.
  assert.ok(t.nativeRefusal("test", flipped, "flipped.dat").some((line) => line.startsWith(listing.sections[0].damage)));
  assert.match(kz.datExtract("/w/flipped.dat").error, /^flipped\.dat: section 0: CHECKSUM/);
  put("/w/sound.dat", dat);
  assert.equal(kz.datSections("/w/sound.dat").sections.length, 3);
});

test("replace, insert and delete give the bytes of dattool's edits", () => {
  const levels = t.makeLevels(4);
  const dat = t.nativeDat(levels);
  const dir = t.temporary("edit");
  writeFileSync(`${dir}/e.dat`, dat);
  const fresh = levels[3].bytes.slice().reverse();
  writeFileSync(`${dir}/new.lvl`, fresh);
  put("/w/e.dat", dat);
  for (const [verb, index] of [["replace", 1], ["insert", 0], ["delete", 2], ["insert", 4]]) {
    const mine = kz.datEdit("/w/e.dat", verb, index, fresh);
    t.run("dattool", [verb, `${dir}/e.dat`, String(index), ...(verb === "delete" ? [] : [`${dir}/new.lvl`])]);
    assert.deepEqual(Buffer.from(mine.bytes), readFileSync(`${dir}/e.dat`), `${verb} ${index}`);
  }
  assert.match(kz.datEdit("/w/e.dat", "delete", 9, new Uint8Array(0)).error, /e\.dat.*\b9\b/);
});

test("the example set: records, frames, and the files of gsettool unpack; built back by gsettool build's rules", () => {
  const set = readFileSync(`${t.examples}/graphicset/example.set`);
  const data = readFileSync(`${t.examples}/graphicset/example.dat`);
  put("/s/example.set", set);
  put("/s/example.dat", data);
  const view = kz.setView("/s/example.set", "/s/example.dat");
  assert.equal(view.palette.length, 16);
  const shown = t.run("gsettool", ["show", `${t.examples}/graphicset/example.set`]).toString();
  for (const [i, p] of view.palette.entries()) {
    assert.match(shown, new RegExp(`^palette ${i} EGA_VALUE=${p.ega} VGA_RED=${p.red} VGA_GREEN=${p.green} VGA_BLUE=${p.blue} RGB=${p.rgb}$`, "m"));
  }
  assert.ok(view.objects.length > 0);
  for (const o of view.objects) {
    assert.match(shown, new RegExp(`^object ${o.index} ${o.fields.map(([n, v]) => `${n}=${v}`).join(" ")}$`, "m"));
    for (const f of o.frames) assert.equal(f.length, o.width * o.height * 4);
  }

  assert.deepEqual(kz.setUnpack("/s/example.set", "/s/example.dat", "/s/unpacked"), {});
  const unpacked = new Map(kz.FS.readdir("/s/unpacked").filter((n) => !n.startsWith("."))
    .map((n) => [n, Buffer.from(kz.FS.readFile(`/s/unpacked/${n}`))]));
  assert.deepEqual(unpacked, t.nativeUnpack());
  const built = kz.setBuild("/s", "unpacked", "example");
  assert.deepEqual(asMap(built.files), new Map([["example.set", set], ["example.dat", data]]));

  // A set.ini that names no palette image: gsettool build's refusal.
  const ini = new TextEncoder().encode("object00.frames=2\r\n");
  put("/s/bad/set.ini", ini);
  const dir = t.temporary("bad");
  mkdirSync(`${dir}/bad`);
  writeFileSync(`${dir}/bad/set.ini`, ini);
  let native;
  try { t.run("gsettool", ["build", "bad", "bad.set", "bad.dat"], { cwd: dir }); } catch (e) { native = e.stderr.toString().trim().replace(/^gsettool: /, ""); }
  const refused = kz.setBuild("/s", "bad", "bad").error;
  assert.ok(native && refused.endsWith(native), `${refused} / ${native}`);
});

test("a DAT file of two sections holding a graphic set gives back its two files; other DAT files none", () => {
  const set = readFileSync(`${t.examples}/graphicset/example.set`);
  const data = readFileSync(`${t.examples}/graphicset/example.dat`);
  // The image data first, as a pack may hold it: the set is told by its size.
  const dat = t.nativeDat([{ name: "a.bin", bytes: data }, { name: "b.bin", bytes: set }], "gs.dat");
  put("/g/gs.dat", dat);
  const found = kz.datGraphicSet("/g/gs.dat");
  assert.deepEqual(Buffer.from(found.set), set);
  assert.deepEqual(Buffer.from(found.data), data);
  put("/g/levels.dat", t.nativeDat(t.makeLevels(2)));
  assert.equal(kz.datGraphicSet("/g/levels.dat"), null);
});

test("packing the example levels: packbuilder's DAT files, report and plan", () => {
  for (const l of t.exampleLevels()) put(`/levels/${l.name}`, l.bytes);
  const form = { base: "PACK", ranks: "2", levels: "4", "per-dat": "3", styles: "4" };
  const args = ["--base", "PACK", "--ranks", "2", "--levels", "4", "--per-dat", "3", "--styles", "4"];
  const native = t.nativePack(args);
  const packed = kz.packLevels("/levels", form);
  assert.equal(packed.error, undefined);
  assert.equal(packed.report, native.report);
  assert.deepEqual(asMap(packed.files), native.dats);
  assert.equal(kz.packPlan("/levels", form).text, t.nativePack([...args, "--dry-run"]).report);
  const refused = kz.packLevels("/levels", { ...form, "per-dat": "0" });
  let message;
  try { t.run("packbuilder", [...args.slice(0, 7), "0", "--styles", "4", "--dry-run"]); } catch (e) { message = e.stderr.toString(); }
  assert.ok(message.includes(refused.error), `${refused.error} / ${message}`);
});

