// The page in Chromium, opened from disk with every network request refused: files given through
// the file input and by dropping them, and every download compared with the file the native
// program writes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import * as t from "./support.mjs";
import { openPage, downloads, drop } from "./browser.mjs";

let b;
before(async () => { b = await openPage(); });
after(async () => {
  await b?.browser.close();
});

const article = (name) => b.page.getByRole("article", { name, exact: true });

test("the page opens from disk, fetches nothing and is one file of at most 2 MB", () => {
  assert.deepEqual(b.refused, []);
  assert.ok(readFileSync(t.page).length <= 2 * 1024 * 1024);
});

test("a DAT file of 250 levels through the file input: its table and dattool extract's files", async () => {
  const levels = t.makeLevels(250);
  const dat = t.nativeDat(levels, "levels250.dat");
  await b.page.setInputFiles("#files", { name: "levels250.dat", mimeType: "application/octet-stream", buffer: dat });
  const box = article("levels250.dat");
  await box.getByRole("row").nth(250).waitFor();
  assert.equal(await box.locator("tbody tr").count(), 250);
  assert.equal(await box.locator("tbody tr").nth(7).locator("td").nth(5).textContent(), String(levels[7].bytes[27]));
  const got = await downloads(b.page, box.getByRole("button", { name: "Download every section" }), 1);
  assert.deepEqual([...got.keys()], ["levels250.zip"]);
  assert.deepEqual(t.unzip(got.get("levels250.zip")), t.nativeExtract(dat));
  const one = await downloads(b.page, box.getByRole("button", { name: "Download section 249" }), 1);
  assert.deepEqual(one, new Map([["249.bin", t.nativeExtract(dat).get("249.bin")]]));
});

test("a damaged DAT file shows the library's message beside it, and the page goes on", async () => {
  const dat = t.nativeDat(t.makeLevels(3), "three.dat");
  const cut = dat.subarray(0, dat.length - 7);
  await b.page.setInputFiles("#files", { name: "cut.dat", mimeType: "application/octet-stream", buffer: cut });
  const message = await article("cut.dat").getByRole("alert").textContent();
  assert.ok(t.nativeRefusal("test", cut, "cut.dat").map(t.sameWords).includes(t.sameWords(message)), message);
  await b.page.setInputFiles("#files", { name: "three.dat", mimeType: "application/octet-stream", buffer: dat });
  const got = await downloads(b.page, article("three.dat").getByRole("button", { name: "Download every section" }), 1);
  assert.deepEqual(t.unzip(got.get("three.zip")), t.nativeExtract(dat));
  assert.deepEqual(b.errors, []);
});

test("a file dropped on a row replaces that section; the edited DAT file is dattool replace's", async () => {
  const levels = t.makeLevels(3);
  const dat = t.nativeDat(levels, "edit.dat");
  await b.page.setInputFiles("#files", { name: "edit.dat", mimeType: "application/octet-stream", buffer: dat });
  const fresh = Buffer.from(levels[0].bytes).reverse();
  await drop(b.page, 'article[aria-label="edit.dat"] tbody tr:nth-child(2)', [{ name: "fresh.lvl", bytes: fresh }]);
  await article("edit.dat").getByText("Replaced section 1").waitFor();
  const got = await downloads(b.page, article("edit.dat").getByRole("button", { name: "Download edit.dat" }), 1);
  const dir = t.temporary("replace");
  writeFileSync(`${dir}/edit.dat`, dat);
  writeFileSync(`${dir}/fresh.lvl`, fresh);
  t.run("dattool", ["replace", `${dir}/edit.dat`, "1", `${dir}/fresh.lvl`]);
  assert.deepEqual(got.get("edit.dat"), readFileSync(`${dir}/edit.dat`));
  assert.deepEqual(b.errors, []);
});

test("the example set dropped on the page: shown, unpacked as gsettool unpack, built back as gsettool build", async () => {
  const set = readFileSync(`${t.examples}/graphicset/example.set`);
  const data = readFileSync(`${t.examples}/graphicset/example.dat`);
  await drop(b.page, "body", [{ name: "example.set", bytes: set }, { name: "example.dat", bytes: data }]);
  const box = article("example.set and example.dat");
  await box.locator("canvas").first().waitFor();
  assert.equal(await box.locator("table").first().locator("tbody tr").count(), 16);
  const native = t.nativeUnpack();
  const got = await downloads(b.page, box.getByRole("button", { name: "Download every unpacked file" }), 1);
  assert.deepEqual(t.unzip(got.get("example.zip")), native);
  const ini = await downloads(b.page, box.getByRole("button", { name: "set.ini", exact: true }), 1);
  assert.deepEqual(ini, new Map([["set.ini", native.get("set.ini")]]));

  await drop(b.page, "body", [...native].map(([name, bytes]) => ({ name, bytes })));
  const unpacked = b.page.locator("article", { hasText: "Unpacked set" }).first();
  await unpacked.getByLabel("Name of the built set").fill("example");
  await unpacked.getByRole("button", { name: "Build" }).click();
  for (const [name, bytes] of [["example.set", set], ["example.dat", data]]) {
    assert.deepEqual(await downloads(b.page, unpacked.getByRole("button", { name, exact: true }), 1), new Map([[name, bytes]]));
  }
  assert.deepEqual(b.errors, []);
});

test("the example levels packed by the form: packbuilder's plan, report and DAT files", async () => {
  await b.page.setInputFiles("#files", t.exampleLevels().map((l) => ({ name: l.name, mimeType: "application/octet-stream", buffer: l.bytes })));
  const form = { base: "PACK", ranks: "2", levels: "4", "per-dat": "3", styles: "4" };
  for (const [name, value] of Object.entries(form)) await b.page.fill(`#pack-form [name="${name}"]`, value);
  const args = Object.entries(form).flatMap(([name, value]) => [`--${name}`, value]);
  await b.page.click("#plan-button");
  assert.equal(await b.page.textContent("#plan"), t.nativePack([...args, "--dry-run"]).report);
  await b.page.getByRole("button", { name: "Pack", exact: true }).click();
  const native = t.nativePack(args);
  await b.page.waitForFunction(() => document.getElementById("report").textContent.length > 0);
  assert.equal(await b.page.textContent("#report"), native.report);
  const got = await downloads(b.page, b.page.getByRole("button", { name: "Download every DAT file" }), 1);
  assert.deepEqual(t.unzip(got.get("PACK.zip")), native.dats);
  // A refused answer: packbuilder's message, and nothing packed.
  await b.page.fill('#pack-form [name="per-dat"]', "0");
  await b.page.getByRole("button", { name: "Pack", exact: true }).click();
  assert.match(await b.page.textContent("#pack-error"), /^--per-dat 0: /);
  assert.deepEqual(b.errors, []);
});
