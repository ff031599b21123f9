// Takes the README's pictures of the page: a DAT file of 250 generated levels, and the example
// graphic set, in headless Chromium. Run by hand after a web build and a native one:
//   node web/tests/screenshots.mjs            (writes web/screenshots/dat.png and set.png)
import { readFileSync } from "node:fs";
import { join } from "node:path";
import * as t from "./support.mjs";
import { openPage } from "./browser.mjs";

const out = join(t.source, "web/screenshots");
const { browser, page } = await openPage();
await page.setViewportSize({ width: 1100, height: 900 });
const dat = t.nativeDat(t.makeLevels(250), "LEVELS000.dat");
await page.setInputFiles("#files", { name: "LEVELS000.dat", mimeType: "application/octet-stream", buffer: dat });
await page.getByRole("article", { name: "LEVELS000.dat" }).waitFor();
await page.screenshot({ path: join(out, "dat.png") });
await page.reload();
await page.waitForSelector("body[data-ready]");
await page.setInputFiles("#files", ["example.set", "example.dat"].map((name) => ({
  name, mimeType: "application/octet-stream", buffer: readFileSync(join(t.examples, "graphicset", name)) })));
const set = page.getByRole("article", { name: "example.set and example.dat" });
await set.locator("canvas").first().waitFor();
await set.screenshot({ path: join(out, "set.png") });
await browser.close();
