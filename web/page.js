// The page: hands files to the library (the wrapper kz_web.cpp, as Module.*) and shows what it
// gives back. No file format is read or written here; the page moves bytes and draws tables.
"use strict";
var Module = { onRuntimeInitialized: () => page.ready() };

const page = (() => {
  const $ = (id) => document.getElementById(id);
  const el = (tag, props = {}, ...children) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(props)) {
      if (k === "class") e.className = v;
      else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
      else if (k in e) e[k] = v;
      else e.setAttribute(k, v);
    }
    for (const c of children) e.append(c);
    return e;
  };
  let fs = null;
  let serial = 0;
  let ready = false;
  const pending = [];

  // --- The in-memory file system the library reads and writes ---------------------------------
  function mkdirs(path) {
    let at = "";
    for (const part of path.split("/").filter(Boolean)) {
      at += "/" + part;
      try { fs.mkdir(at); } catch (e) { /* there already */ }
    }
  }
  function put(path, bytes) {
    mkdirs(path.slice(0, path.lastIndexOf("/")));
    fs.writeFile(path, bytes);
  }
  const safe = (name) => name.replace(/[\/\0]/g, "_");

  // --- Downloads ------------------------------------------------------------------------------
  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const a = el("a", { href: url, download: name });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  // Every file at once: one ZIP archive (made by the library) named ZIPNAME.
  function downloadZip(files, zipName, where) {
    const zip = Module.zipFiles(files);
    if (zip.error) { showError(where, zip.error); return; }
    download(zipName, zip.bytes);
  }
  function downloadList(files, allLabel, zipName, where) {
    const ul = el("ul", { class: "downloads" });
    if (zipName && files.length > 1) {
      ul.append(el("li", {}, el("button", { type: "button", onclick: () => downloadZip(files, zipName, where || ul) }, allLabel)));
    }
    for (const f of files) {
      ul.append(el("li", {}, el("button", { type: "button", onclick: () => download(f.name, f.bytes) }, f.name)));
    }
    return ul;
  }
  const stem = (name) => name.replace(/\.[^.]*$/, "");

  // --- One article per opened file or group ---------------------------------------------------
  function article(title) {
    const a = el("article", { "aria-label": title }, el("h2", {}, title));
    $("opened").prepend(a);
    return a;
  }
  function showError(where, message) {
    where.append(el("p", { class: "error", role: "alert" }, message));
  }
  function showWarnings(where, lines) {
    for (const w of lines) if (w) where.append(el("p", { class: "warning" }, "warning: " + w));
  }

  function table(head, rows) {
    const t = el("table");
    const tr = el("tr");
    head.forEach((h, i) => tr.append(el("th", { scope: "col", class: i === 1 && head[1] === "Level file" ? "name" : "" }, h)));
    t.append(el("thead", {}, tr));
    const body = el("tbody");
    for (const r of rows) body.append(r);
    t.append(body);
    return t;
  }
  const cells = (values) => { const tr = el("tr"); for (const v of values) tr.append(el("td", {}, String(v))); return tr; };

  // --- DAT files ------------------------------------------------------------------------------
  // levelNames: the level file each section came from, where known (a pack made here).
  function openDat(name, bytes, levelNames) {
    const box = article(name);
    const path = `/dat/${++serial}/${safe(name)}`;
    put(path, bytes);
    const listing = Module.datSections(path);
    if (listing.error) { showError(box, listing.error); return; }
    const state = { name, path, levelNames: levelNames || [], box, mode: "replace" };
    renderDat(state, listing);
    const set = Module.datGraphicSet(path);
    if (set && !set.error) {
      const base = name.replace(/\.[^.]*$/, "");
      openSet(`${base}.set`, set.set, `${base}.dat`, set.data, `${name} holds a graphic set`);
    }
  }

  function renderDat(state, listing) {
    const { box, name } = state;
    box.replaceChildren(el("h2", {}, name));
    const n = listing.sections.length;
    box.append(el("p", {}, `${n} section${n === 1 ? "" : "s"}. Drop a file on a row to replace that section or insert it before; `
      + "or use the row's buttons."));
    const modes = el("fieldset", {}, el("legend", {}, "A file dropped on a row"));
    for (const [value, label] of [["replace", "replaces the section"], ["insert", "is inserted before it"]]) {
      const id = `mode-${serial}-${value}-${Math.random().toString(36).slice(2)}`;
      modes.append(el("input", { type: "radio", name: `mode-${state.path}`, id, value, checked: state.mode === value,
        onchange: () => { state.mode = value; } }), el("label", { htmlFor: id }, label + " "));
    }
    box.append(modes);
    const chooser = el("input", { type: "file", hidden: true });
    box.append(chooser);
    const rows = listing.sections.map((s) => {
      const tr = cells([s.index, state.levelNames[s.index] || "", s.packed, s.unpacked, s.checksumOk ? "ok" : "bad",
        s.damage ? "" : (s.style >= 0 ? s.style : "")]);
      tr.children[1].className = "name";
      const actions = el("td", { class: "name" });
      actions.append(
        el("button", { type: "button", "aria-label": `Download section ${s.index}`, onclick: () => downloadSection(state, s.index) }, "Download"), " ",
        el("button", { type: "button", "aria-label": `Replace section ${s.index}`, onclick: () => pickFor(state, chooser, "replace", s.index) }, "Replace…"), " ",
        el("button", { type: "button", "aria-label": `Insert before section ${s.index}`, onclick: () => pickFor(state, chooser, "insert", s.index) }, "Insert…"), " ",
        el("button", { type: "button", "aria-label": `Delete section ${s.index}`, onclick: () => edit(state, "delete", s.index) }, "Delete"));
      tr.append(actions);
      if (s.damage) tr.append(el("td", { class: "error name" }, s.damage));
      tr.addEventListener("dragover", (e) => { e.preventDefault(); e.stopPropagation(); tr.classList.add("target"); });
      tr.addEventListener("dragleave", () => tr.classList.remove("target"));
      tr.addEventListener("drop", async (e) => {
        e.preventDefault(); e.stopPropagation(); tr.classList.remove("target");
        const f = e.dataTransfer.files[0];
        if (f) await editWith(state, state.mode, s.index, f);
      });
      return tr;
    });
    const wrap = el("div", { class: "scroll" }, table(["Section", "Level file", "Packed", "Unpacked", "Checksum", "Style", "Actions"], rows));
    box.append(wrap);
    box.append(el("p", {},
      el("button", { type: "button", onclick: () => extractAll(state) }, `Download every section (${stem(name)}.zip)`), " ",
      el("button", { type: "button", onclick: () => download(name, fs.readFile(state.path)) }, `Download ${name}`), " ",
      el("button", { type: "button", onclick: () => pickFor(state, chooser, "insert", n) }, "Add a section at the end…")));
  }

  function pickFor(state, chooser, verb, index) {
    chooser.onchange = async () => { const f = chooser.files[0]; chooser.value = ""; if (f) await editWith(state, verb, index, f); };
    chooser.click();
  }
  async function editWith(state, verb, index, file) {
    edit(state, verb, index, new Uint8Array(await file.arrayBuffer()));
  }
  function edit(state, verb, index, bytes = new Uint8Array(0)) {
    const done = Module.datEdit(state.path, verb, index, bytes);
    if (done.error) { showError(state.box, done.error); return; }
    if (verb === "insert") state.levelNames.splice(index, 0, "");
    if (verb === "delete") state.levelNames.splice(index, 1);
    if (verb === "replace") state.levelNames[index] = "";
    const listing = Module.datSections(state.path);
    if (listing.error) { showError(state.box, listing.error); return; }
    renderDat(state, listing);
    state.box.append(el("p", { role: "status" }, `${verb === "delete" ? "Deleted" : verb === "insert" ? "Inserted before" : "Replaced"} section ${index}; download ${state.name} to keep the change.`));
  }
  function extracted(state) {
    const out = Module.datExtract(state.path);
    if (out.error) { showError(state.box, out.error); return null; }
    return out.files;
  }
  function downloadSection(state, index) {
    const files = extracted(state);
    if (files) download(files[index].name, files[index].bytes);
  }
  function extractAll(state) {
    const files = extracted(state);
    if (files) downloadZip(files, `${stem(state.name)}.zip`, state.box);
  }

  // --- Graphic sets ---------------------------------------------------------------------------
  function openSet(setName, setBytes, dataName, dataBytes, title) {
    const box = article(title || `${setName} and ${dataName}`);
    const dir = `/sets/${++serial}`;
    put(`${dir}/${safe(setName)}`, setBytes);
    put(`${dir}/${safe(dataName)}`, dataBytes);
    const setPath = `${dir}/${safe(setName)}`;
    const dataPath = `${dir}/${safe(dataName)}`;
    const view = Module.setView(setPath, dataPath);
    if (view.error) { showError(box, view.error); return; }

    box.append(el("h3", {}, "Palette"));
    box.append(table(["Entry", "Colour", "EGA", "Red", "Green", "Blue"], view.palette.map((p, i) => {
      const tr = cells([i, "", p.ega, p.red, p.green, p.blue]);
      tr.children[1].replaceChildren(el("span", { class: "swatch", style: `background:${p.rgb}`, title: p.rgb }), " " + p.rgb);
      return tr;
    })));

    box.append(el("h3", {}, "Objects"));
    const strip = el("div", { class: "frames" });
    for (const o of view.objects) if (o.frames.length) strip.append(animation(o));
    box.append(strip);
    if (view.objects.length) {
      const names = view.objects[0].fields.map((f) => f[0]);
      box.append(el("div", { class: "scroll" }, table(["Object", ...names], view.objects.map((o) => cells([o.index, ...o.fields.map((f) => f[1])])))));
    }
    box.append(el("h3", {}, "Terrain"));
    if (view.terrain.length) {
      const names = view.terrain[0].fields.map((f) => f[0]);
      box.append(el("div", { class: "scroll" }, table(["Terrain", ...names], view.terrain.map((t) => cells([t.index, ...t.fields.map((f) => f[1])])))));
    } else {
      box.append(el("p", {}, "No terrain record in use."));
    }
    box.append(el("h3", {}, "Unpacked files"));
    const unpacked = Module.setUnpack(setPath, dataPath, `${dir}/unpacked`);
    if (unpacked.error) { showError(box, unpacked.error); return; }
    const files = fs.readdir(`${dir}/unpacked`).filter((n) => n !== "." && n !== "..")
      .map((name) => ({ name, bytes: fs.readFile(`${dir}/unpacked/${name}`) }));
    box.append(downloadList(files, `Download every unpacked file (${stem(setName)}.zip)`, `${stem(setName)}.zip`, box));
    showWarnings(box, view.warnings);
  }

  function animation(o) {
    const scale = Math.max(1, Math.min(4, Math.floor(192 / Math.max(o.width, o.height))));
    const canvas = el("canvas", { width: o.width, height: o.height, role: "img",
      "aria-label": `object ${o.index}, ${o.frames.length} frame${o.frames.length === 1 ? "" : "s"}` });
    canvas.style.width = `${o.width * scale}px`;
    canvas.style.height = `${o.height * scale}px`;
    const caption = el("figcaption");
    const g = canvas.getContext("2d");
    const images = o.frames.map((rgba) => new ImageData(new Uint8ClampedArray(rgba), o.width, o.height));
    let f = 0;
    const draw = () => {
      g.putImageData(images[f], 0, 0);
      caption.textContent = `object ${o.index}, frame ${f} of ${images.length}`;
      f = (f + 1) % images.length;
    };
    draw();
    if (images.length > 1) setInterval(draw, o.delay);
    return el("figure", {}, canvas, caption);
  }

  // --- An unpacked set given back -------------------------------------------------------------
  function openUnpacked(files, folder) {
    const box = article(`Unpacked set${folder ? " " + folder : ""}: ${files.map((f) => f.name).join(", ")}`);
    const parent = `/unpacked/${++serial}`;
    const folderName = safe(folder || "set");
    for (const f of files) put(`${parent}/${folderName}/${safe(f.name)}`, f.bytes);
    const nameField = el("input", { value: folder || "set", "aria-label": "Name of the built set" });
    const out = el("div");
    const build = () => {
      out.replaceChildren();
      const name = nameField.value.trim() || "set";
      const built = Module.setBuild(parent, folderName, name);
      if (built.error) { showError(out, built.error); return; }
      out.append(downloadList(built.files));
    };
    box.append(el("p", {}, el("label", {}, "Build it as ", nameField, ".set and .dat "),
      el("button", { type: "button", onclick: build }, "Build")), out);
    build();
  }

  // --- Levels and the pack form ---------------------------------------------------------------
  const levels = new Set();
  function holdLevel(name, bytes) {
    put(`/levels/${safe(name)}`, bytes);
    levels.add(name);
    $("levels-held").textContent = `${levels.size} level file${levels.size === 1 ? "" : "s"}: ${[...levels].sort().join(", ")}`;
  }
  function answers() {
    const form = $("pack-form");
    const a = {};
    for (const name of ["base", "ranks", "levels", "levels-per-rank", "per-dat", "styles"]) a[name] = form.elements[name].value;
    return a;
  }
  function packError(message, kind = "error") {
    $("pack-error").className = kind;
    $("pack-error").textContent = message || "";
    $("pack-error").hidden = !message;
  }
  function showPlan() {
    mkdirs("/levels");
    const plan = Module.packPlan("/levels", answers());
    packError(plan.error);
    $("plan").textContent = plan.error ? "" : plan.text;
  }
  function pack(e) {
    e.preventDefault();
    showPlan();
    if (!$("pack-error").hidden) return;
    const done = Module.packLevels("/levels", answers());
    $("pack-downloads").replaceChildren();
    if (done.error) { packError(done.error); $("report").textContent = ""; return; }
    packError(done.warnings.trimEnd(), "warning");
    $("report").textContent = done.report;
    const base = answers().base;
    $("pack-downloads").replaceWith(Object.assign(downloadList(done.files, `Download every DAT file (${base}.zip)`, `${base}.zip`, $("pack")), { id: "pack-downloads" }));
    for (const f of done.files.slice().reverse()) openDat(f.name, f.bytes, f.levels);
  }

  // --- Telling the files apart ----------------------------------------------------------------
  const ext = (name) => (name.match(/\.([^.]*)$/) || ["", ""])[1].toLowerCase();
  // An unpacked folder's files: set.ini, its images in any format the library reads (asked once
  // the library is ready) and its palettes.
  let unpackedKinds = new Set();

  async function take(fileList) {
    const files = [];
    for (const f of fileList) {
      const path = f.webkitRelativePath || f.name;
      files.push({ name: f.name, folder: path.includes("/") ? path.split("/").slice(-2, -1)[0] : "", bytes: new Uint8Array(await f.arrayBuffer()) });
    }
    if (!ready) { pending.push(files); return; }
    sort(files);
  }

  function sort(files) {
    const byName = new Map(files.map((f) => [f.name.toLowerCase(), f]));
    const used = new Set();
    // A graphic set: NAME.set beside NAME.dat.
    for (const f of files) {
      if (ext(f.name) !== "set") continue;
      const data = byName.get(f.name.slice(0, -4).toLowerCase() + ".dat");
      used.add(f);
      if (!data) {
        showError(article(f.name), `${f.name}: a graphic-set file needs its image data file ${f.name.slice(0, -4)}.dat beside it`);
        continue;
      }
      used.add(data);
      openSet(f.name, f.bytes, data.name, data.bytes);
    }
    const unpacked = files.filter((f) => !used.has(f) && unpackedKinds.has(ext(f.name)));
    if (unpacked.length) {
      unpacked.forEach((f) => used.add(f));
      if (unpacked.some((f) => f.name.toLowerCase() === "set.ini")) {
        openUnpacked(unpacked, unpacked[0].folder);
      } else {
        showError(article(unpacked.map((f) => f.name).join(", ")), "Images and palette files make a graphic set together with its set.ini: give them with it.");
      }
    }
    let tookLevels = false;
    for (const f of files) {
      if (used.has(f)) continue;
      if (ext(f.name) === "lvl") { holdLevel(f.name, f.bytes); tookLevels = true; continue; }
      openDat(f.name, f.bytes);
    }
    if (tookLevels) showPlan();
  }

  function start() {
    $("files").addEventListener("change", async (e) => { await take(e.target.files); e.target.value = ""; });
    const body = document.body;
    body.addEventListener("dragover", (e) => { e.preventDefault(); body.classList.add("dragging"); });
    body.addEventListener("dragleave", (e) => { if (e.target === body) body.classList.remove("dragging"); });
    body.addEventListener("drop", async (e) => { e.preventDefault(); body.classList.remove("dragging"); await take(e.dataTransfer.files); });
    $("plan-button").addEventListener("click", showPlan);
    $("pack-form").addEventListener("submit", pack);
  }
  document.addEventListener("DOMContentLoaded", start);

  return {
    ready() {
      fs = Module.FS;
      unpackedKinds = new Set(["ini", ...Module.imageExtensions(), "gpl", "pal"]);
      ready = true;
      $("status").textContent = "Ready: open or drop files.";
      // Milliseconds from the start of the page's navigation to here (the benchmark reads it).
      document.body.dataset.ready = String(Math.round(performance.now()));
      for (const files of pending.splice(0)) sort(files);
    },
  };
})();
