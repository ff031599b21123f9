// The web page against the native dattool, in one run: decoding every section of a DAT file of 250
// generated levels (2,048 bytes each) in the page (Module.datDecodeAll, in headless Chromium, after
// warm-up) beside `dattool test` of the same file (a whole run of the program, start to end), each
// timed ROUNDS times in alternation, medians compared; and how long the page takes from the start of
// its navigation (file://) to ready (its script's own clock), over 5 fresh openings.
//
//   node bench/web_page.mjs [BUILD] [BUILD_WEB] [ROUNDS]     (defaults: build, build-web, 30)
//
// Needs the page's test packages: (cd web/tests && npm ci).
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

const [build = "build", buildWeb = "build-web", rounds = "30"] = process.argv.slice(2);
process.env.KZ_NATIVE = resolve(build);
process.env.KZ_PAGE = resolve(buildWeb, "kz.html");
const t = await import("../web/tests/support.mjs");
const { openPage } = await import("../web/tests/browser.mjs");

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const dat = t.nativeDat(t.makeLevels(250), "levels250.dat");
const dir = t.temporary("bench");
const path = join(dir, "levels250.dat");
writeFileSync(path, dat);

const readies = [];
let opened;
for (let i = 0; i < 5; i++) {
  if (opened) await opened.browser.close();
  opened = await openPage();
  readies.push(opened.readyAt);
}
const { page, browser } = opened;
await page.evaluate((bytes) => { Module.FS.writeFile("/bench.dat", new Uint8Array(bytes)); }, [...dat]);
const pageOnce = () => page.evaluate(() => {
  const start = performance.now();
  const n = Module.datDecodeAll("/bench.dat");
  if (n !== 250) throw new Error(`${n} sections`);
  return performance.now() - start;
});
const nativeOnce = () => {
  const start = process.hrtime.bigint();
  execFileSync(join(resolve(build), "dattool"), ["test", path]);
  return Number(process.hrtime.bigint() - start) / 1e6;
};
for (let i = 0; i < 5; i++) await pageOnce(), nativeOnce();  // warm-up
const pageTimes = [];
const nativeTimes = [];
for (let i = 0; i < Number(rounds); i++) {
  pageTimes.push(await pageOnce());
  nativeTimes.push(nativeOnce());
}
await browser.close();
const p = median(pageTimes);
const n = median(nativeTimes);
console.log(`decoding 250 sections (${dat.length} bytes), median of ${rounds} alternating runs:`);
console.log(`  page (Chromium, WebAssembly)  ${p.toFixed(2)} ms`);
console.log(`  dattool test (whole run)      ${n.toFixed(2)} ms`);
console.log(`  page / native                 ${(p / n).toFixed(2)}`);
console.log(`page ready after opening: median ${median(readies)} ms of ${readies.join(", ")} ms`);
