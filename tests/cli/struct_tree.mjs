// Prints, as one JSON line per page, what pdf.js reads of a file's structure
// tree for that page, with object numbers left out (they differ between an
// input and its output). Usage: node struct_tree.mjs PDFJS_BUILD_DIR FILE
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { join } from "node:path";

const [, , buildDir, file] = process.argv;
const pdfjs = await import(pathToFileURL(join(buildDir, "pdf.mjs")).href);

// "p12R_mc3" -> "mc3", "15R" -> "R": the page and object numbers.
function normalised(node) {
  if (node === null || typeof node !== "object") return node;
  if (Array.isArray(node)) return node.map(normalised);
  const out = {};
  for (const [key, value] of Object.entries(node)) {
    if (key === "id" && typeof value === "string") {
      out.id = value.replace(/^p\d+R(\d+)?_/, "").replace(/\d+R(\d+)?/g, "R");
    } else if (key === "bbox") {
      out.bbox = "present";  // in each page's own coordinates
    } else {
      out[key] = normalised(value);
    }
  }
  return out;
}

const doc = await pdfjs.getDocument({
  data: new Uint8Array(readFileSync(file)),
  isEvalSupported: false,
  disableFontFace: true,
  useSystemFonts: false,
  verbosity: 0,
}).promise;
for (let i = 1; i <= doc.numPages; ++i) {
  const page = await doc.getPage(i);
  console.log(JSON.stringify(normalised(await page.getStructTree())));
}
await doc.destroy();
