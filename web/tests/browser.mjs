// Chromium (Debian's, /usr/bin/chromium unless KZ_CHROMIUM says otherwise) driven by
// playwright-core, headless, with every request that is not for a file: address refused and
// counted.
import { chromium } from "playwright-core";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { page as pagePath } from "./support.mjs";

export async function openPage() {
  // A fresh profile each time (playwright passes it as --user-data-dir).
  const context = await chromium.launchPersistentContext(mkdtempSync(join(tmpdir(), "kz-chromium-")), {
    executablePath: process.env.KZ_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    acceptDownloads: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  const browser = context;  // closing the context ends the browser
  const refused = [];
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith("file:") || url.startsWith("blob:") || url.startsWith("data:")) return route.continue();
    refused.push(url);
    return route.abort();
  });
  const page = context.pages()[0] || await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  const opened = Date.now();
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForSelector("body[data-ready]");
  const readyAt = Number(await page.getAttribute("body", "data-ready"));
  return { browser, page, refused, errors, readyAfter: Date.now() - opened, readyAt };
}

// The downloads that clicking BUTTON starts, COUNT of them, as a map of name to bytes.
export async function downloads(page, button, count) {
  const got = new Map();
  const done = new Promise((resolve) => {
    const take = async (d) => {
      const stream = await d.createReadStream();
      const chunks = [];
      for await (const c of stream) chunks.push(c);
      got.set(d.suggestedFilename(), Buffer.concat(chunks));
      if (got.size === count) { page.off("download", take); resolve(); }
    };
    page.on("download", take);
  });
  await button.click();
  await done;
  return got;
}

// Gives FILES ({name, bytes}) to the page by a drop on TARGET (a selector), as a person drags
// them from a file manager.
export async function drop(page, selector, files) {
  const transfer = await page.evaluateHandle((list) => {
    const dt = new DataTransfer();
    for (const f of list) dt.items.add(new File([new Uint8Array(f.bytes)], f.name));
    return dt;
  }, files.map((f) => ({ name: f.name, bytes: [...f.bytes] })));
  await page.dispatchEvent(selector, "dragover", { dataTransfer: transfer });
  await page.dispatchEvent(selector, "drop", { dataTransfer: transfer });
}
