// The page of `vexobook serve`: the library as `list` shows it, adding, removing, extracting and
// verifying books, a page preview and the handheld. Every request goes to the server that served
// this page; the access token travels in its cookie.
"use strict";

const $ = (id) => document.getElementById(id);
// The names of the files add reads, as the server tells them from add's own table.
let bookEndings = [];

async function json(response) {
  const text = await response.text();
  try {
    return JSON.parse(text);
  } catch {
    return { error: text || response.statusText };
  }
}

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === "class") node.className = value;
    else if (name.startsWith("on")) node.addEventListener(name.slice(2), value);
    else node.setAttribute(name, value);
  }
  for (const child of children) node.append(child);
  return node;
}

// ---- the library ----

let books = [];
let stamp = null;

async function loadBooks() {
  const response = await fetch("/api/books");
  const answer = await json(response);
  if (!response.ok) {
    showMessages($("list-warnings"), answer.error);
    return;
  }
  stamp = answer.stamp;
  books = answer.rows;
  $("library-path").textContent = answer.library;
  $("summary").textContent = answer.summary;
  showMessages($("list-warnings"), answer.warnings);
  const body = $("books").tBodies[0];
  body.replaceChildren(...books.map(bookRow));
  if (books.length === 0) {
    body.append(element("tr", { class: "empty" },
      element("td", { colspan: "8" }, "No books yet: drop some above.")));
  }
  fillPreviewChoices();
}

function bookRow(row) {
  const actions = element("td", { class: "actions" });
  // A book in parts has its actions on its own row, not on its parts'.
  const number = row.part ? "" : row.number || partsHeadNumber(row);
  if (number) {
    {
      actions.append(
        element("button", { type: "button", title: "show its pages", onclick: () => showPreview(number) }, "Preview"),
        element("a", { class: "button", href: "/api/extract?number=" + number, download: "" }, "Extract"),
        element("button", { type: "button", class: "danger", onclick: () => confirmRemove(number, row) }, "Remove"));
    }
  }
  const lines = row.lines.split(" | ");
  return element("tr", { class: row.part ? "part" : row.number === "" ? "split" : "" },
    element("td", { class: "num" }, row.number),
    element("td", {}, row.container),
    element("td", { class: "id" }, row.id),
    element("td", { class: "num" }, row.compressed),
    element("td", { class: "num" }, row.text),
    element("td", { class: "num" }, row.pages),
    element("td", { class: "lines" }, ...lines.flatMap((line, i) => i === 0 ? [line] : [element("span", { class: "bar" }, " | "), line])),
    actions);
}

// A book in parts is removed, extracted and previewed by its first part's number.
function partsHeadNumber(row) {
  const index = books.indexOf(row);
  return index >= 0 && books[index + 1] ? books[index + 1].number : "";
}

function showMessages(node, text) {
  node.textContent = text || "";
  node.hidden = !text;
}

function confirmRemove(number, row) {
  const dialog = $("confirm-remove");
  $("confirm-text").textContent = `Remove book ${number} "${row.id}" (${row.lines}) from the library?`;
  dialog.onclose = async () => {
    if (dialog.returnValue !== "remove") return;
    const response = await fetch("/api/remove?number=" + number, { method: "POST" });
    const answer = await json(response);
    showMessages($("verify-output"), answer.error || [answer.out, answer.err].filter(Boolean).join(""));
    $("verify-output").className = "messages" + (response.ok ? "" : " fail");
    await loadBooks();
  };
  dialog.returnValue = "";
  dialog.showModal();
}

$("verify").addEventListener("click", async () => {
  const output = $("verify-output");
  showMessages(output, "Verifying every book…");
  output.className = "messages";
  const response = await fetch("/api/verify", { method: "POST" });
  const answer = await json(response);
  const text = answer.error || [answer.out, answer.err].filter(Boolean).join("");
  output.className = "messages" + (answer.status === 0 ? "" : " fail");
  showMessages(output, text || "Every book decodes whole.");
});

// ---- adding ----

function addOptions() {
  const form = new FormData($("add-options"));
  const query = new URLSearchParams();
  for (const [name, value] of form) if (value !== "") query.set(name, value);
  return query;
}

function isBookName(name) {
  const lower = name.toLowerCase();
  return bookEndings.some((ending) => lower.endsWith(ending));
}

// The files of a dropped folder, at any depth, in the order add would take them.
async function filesOfEntry(entry) {
  if (entry.isFile) {
    return new Promise((resolve) => entry.file((file) => resolve([file]), () => resolve([])));
  }
  const reader = entry.createReader();
  const entries = [];
  for (;;) {
    const batch = await new Promise((resolve) => reader.readEntries(resolve, () => resolve([])));
    if (batch.length === 0) break;
    entries.push(...batch);
  }
  entries.sort((a, b) => a.name.localeCompare(b.name, undefined, { numeric: true }));
  const files = [];
  for (const child of entries) {
    if (child.isFile && !isBookName(child.name)) continue;
    files.push(...await filesOfEntry(child));
  }
  return files;
}

let queue = Promise.resolve();

function addFiles(files) {
  if (files.length === 0) return;
  const options = addOptions();
  const list = $("uploads");
  list.replaceChildren();
  $("batch").hidden = false;
  const total = files.reduce((sum, file) => sum + file.size, 0) || 1;
  let sent = 0;
  let done = 0;
  const batchBar = $("batch-progress");
  const label = $("batch-label");
  const showBatch = (extra) => {
    batchBar.value = Math.min(1, (sent + extra) / total);
    label.textContent = `${done} of ${files.length} added or refused`;
  };
  showBatch(0);
  const items = files.map((file) => {
    const bar = element("progress", { max: "1", value: "0" });
    const state = element("span", { class: "state" }, "waiting");
    const messages = element("pre", { class: "messages" });
    messages.hidden = true;
    const item = element("li", {}, element("div", { class: "upload-head" },
      element("span", { class: "name" }, file.name), bar, state), messages);
    list.append(item);
    return { file, bar, state, messages, item };
  });
  for (const entry of items) {
    queue = queue.then(() => uploadOne(entry, options, (loaded) => showBatch(loaded)))
      .then(() => { sent += entry.file.size; done += 1; showBatch(0); });
  }
  queue = queue.then(loadBooks);
}

function uploadOne(entry, options, onProgress) {
  return new Promise((resolve) => {
    const query = new URLSearchParams(options);
    query.set("name", entry.file.name);
    const request = new XMLHttpRequest();
    request.open("POST", "/api/add?" + query);
    entry.state.textContent = "sending";
    request.upload.onprogress = (event) => {
      if (!event.lengthComputable) return;
      entry.bar.value = event.loaded / event.total;
      onProgress(event.loaded);
      if (event.loaded === event.total) entry.state.textContent = "adding";
    };
    request.upload.onload = () => { entry.bar.value = 1; entry.state.textContent = "adding"; };
    request.onload = () => {
      let answer;
      try { answer = JSON.parse(request.responseText); } catch { answer = { error: request.responseText }; }
      const ok = request.status === 200;
      entry.bar.value = 1;
      entry.state.textContent = ok ? "added" : answer.status === 0 ? "skipped" : "refused";
      if (ok && /skipped as a duplicate/.test(answer.err || "")) entry.state.textContent = "duplicate";
      entry.item.className = ok ? (entry.state.textContent === "duplicate" ? "warn" : "ok") : "fail";
      const text = answer.error || [answer.err, answer.out].filter(Boolean).join("");
      entry.messages.textContent = text;
      entry.messages.hidden = !text;
      resolve();
    };
    request.onerror = () => {
      entry.state.textContent = "not sent";
      entry.item.className = "fail";
      entry.messages.textContent = "the server could not be reached: is vexobook serve still running?";
      entry.messages.hidden = false;
      resolve();
    };
    request.send(entry.file);
  });
}

const dropZone = $("drop-zone");
for (const name of ["dragenter", "dragover"]) {
  dropZone.addEventListener(name, (event) => { event.preventDefault(); dropZone.classList.add("over"); });
}
dropZone.addEventListener("dragleave", () => dropZone.classList.remove("over"));
dropZone.addEventListener("drop", async (event) => {
  event.preventDefault();
  dropZone.classList.remove("over");
  const entries = [...event.dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
  let files = [];
  if (entries.every(Boolean)) {
    for (const entry of entries) files.push(...await filesOfEntry(entry));
  } else {
    files = [...event.dataTransfer.files];
  }
  addFiles(files);
});
$("choose-files").addEventListener("change", (event) => { addFiles([...event.target.files]); event.target.value = ""; });
$("choose-folder").addEventListener("change", (event) => {
  const files = [...event.target.files].filter((file) => isBookName(file.name));
  files.sort((a, b) => a.webkitRelativePath.localeCompare(b.webkitRelativePath, undefined, { numeric: true }));
  addFiles(files);
  event.target.value = "";
});

// ---- the page preview ----

function fillPreviewChoices() {
  const select = $("preview-book");
  const chosen = select.value;
  select.replaceChildren(...books.filter((row) => row.number !== "").map((row) =>
    element("option", { value: row.number }, `${row.number}  ${row.id}`)));
  if ([...select.options].some((option) => option.value === chosen)) select.value = chosen;
  previewBookChosen();
}

function pagesOf(number) {
  const row = books.find((book) => book.number === number);
  return row ? Math.max(1, parseInt(row.pages, 10) || 1) : 1;
}

function previewBookChosen() {
  const pages = pagesOf($("preview-book").value);
  $("preview-page").max = pages;
  $("preview-slider").max = pages;
  $("preview-pages").textContent = `of ${pages}`;
  if (parseInt($("preview-page").value, 10) > pages) $("preview-page").value = pages;
  loadPreview();
}

let previewUrl = null;
let previewAsked = 0;  // answers to earlier asks that come late are dropped
async function loadPreview() {
  const number = $("preview-book").value;
  if (!number) return;
  const page = $("preview-page").value || "1";
  $("preview-slider").value = page;
  const ask = ++previewAsked;
  const response = await fetch(`/api/preview?number=${number}&page=${page}`);
  if (ask !== previewAsked) return;
  if (!response.ok) {
    showMessages($("preview-error"), (await json(response)).error);
    return;
  }
  showMessages($("preview-error"), "");
  if (previewUrl) URL.revokeObjectURL(previewUrl);
  const blob = await response.blob();
  if (ask !== previewAsked) return;
  previewUrl = URL.createObjectURL(blob);
  const image = $("preview-image");
  image.onload = () => { image.dataset.shown = `${number}:${page}`; };
  image.src = previewUrl;
}

function showPreview(number) {
  location.hash = "#reader";
  $("preview-book").value = number;
  $("preview-page").value = 1;
  previewBookChosen();
}

$("preview-book").addEventListener("change", previewBookChosen);
$("preview-page").addEventListener("change", loadPreview);
$("preview-slider").addEventListener("input", () => {
  $("preview-page").value = $("preview-slider").value;
  loadPreview();
});

function setScale(name, target, scale) {
  const node = $(target);
  node.style.width = 96 * scale + "px";
  node.style.height = 92 * scale + "px";
  localStorage.setItem("vexobook-" + name, scale);
}
for (const [name, target] of [["preview-scale", "preview-image"], ["handheld-scale", "screen"]]) {
  const saved = localStorage.getItem("vexobook-" + name);
  for (const radio of document.getElementsByName(name)) {
    if (saved) radio.checked = radio.value === saved;
    radio.addEventListener("change", () => setScale(name, target, radio.value));
    if (radio.checked) setScale(name, target, radio.value);
  }
}

// ---- the handheld ----

function drawScreen(buffer) {
  const greys = new Uint8Array(buffer);
  const canvas = $("screen");
  const context = canvas.getContext("2d");
  const image = context.createImageData(96, 92);
  for (let i = 0; i < greys.length && i < 96 * 92; ++i) {
    image.data[4 * i] = image.data[4 * i + 1] = image.data[4 * i + 2] = greys[i];
    image.data[4 * i + 3] = 255;
  }
  context.putImageData(image, 0, 0);
}

let keys = Promise.resolve();
let keysPending = 0;

async function handheldAnswer(response) {
  if (!response.ok) {
    showMessages($("handheld-error"), (await json(response)).error);
    return;
  }
  showMessages($("handheld-error"), "");
  drawScreen(await response.arrayBuffer());
}

function pressKey(key) {
  keysPending += 1;
  document.body.dataset.keysPending = keysPending;
  keys = keys.then(async () => {
    try {
      await handheldAnswer(await fetch("/api/handheld/key?key=" + encodeURIComponent(key), { method: "POST" }));
    } finally {
      keysPending -= 1;
      document.body.dataset.keysPending = keysPending;
    }
  });
}

for (const button of document.querySelectorAll(".keypad button")) {
  button.addEventListener("click", () => pressKey(button.dataset.key));
}

// The computer's keys as in the terminal reader.
const computerKeys = {
  ArrowDown: "next", ArrowRight: "next", PageDown: "next", " ": "next",
  ArrowUp: "prev", ArrowLeft: "prev", PageUp: "prev",
  Enter: "select", Backspace: "back", Escape: "back", Home: "home", End: "end",
  "*": "*", "#": "#",
};
$("handheld").addEventListener("keydown", (event) => {
  const key = /^[0-9]$/.test(event.key) ? event.key : computerKeys[event.key];
  if (!key || event.ctrlKey || event.altKey || event.metaKey) return;
  event.preventDefault();
  pressKey(key);
});

async function loadHandheld() {
  await handheldAnswer(await fetch("/api/handheld"));
}

// ---- pages and keeping current ----

function showTab() {
  const reader = location.hash === "#reader";
  $("library-page").hidden = reader;
  $("reader-page").hidden = !reader;
  $("tab-library").classList.toggle("current", !reader);
  $("tab-reader").classList.toggle("current", reader);
  if (reader) {
    loadHandheld();
    loadPreview();
  }
}
window.addEventListener("hashchange", showTab);

// A command run from the shell changes the library too: the list follows it.
async function watchLibrary() {
  try {
    const answer = await json(await fetch("/api/stamp"));
    if (answer.stamp !== undefined && answer.stamp !== stamp) {
      await loadBooks();
      if (location.hash === "#reader") loadHandheld();
    }
  } catch {
    // The server is away for a moment; the next look will tell.
  }
  setTimeout(watchLibrary, 1500);
}

async function loadEndings() {
  bookEndings = await json(await fetch("/api/endings"));
}

Promise.all([loadEndings(), loadBooks()]).then(() => {
  showTab();
  document.body.dataset.ready = "1";
  setTimeout(watchLibrary, 1500);
});
