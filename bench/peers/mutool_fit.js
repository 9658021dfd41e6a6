// The peer for `vellix fit` in MuPDF's script runner: every page of IN
// becomes a form XObject (its content streams decoded and joined, its
// resources and rotation kept) drawn, scaled and centred, on a new A4 page of
// a new document written to OUT.
//
// usage: mutool run mutool_fit.js IN OUT
var src = new PDFDocument(scriptArgs[0]);
var out = new PDFDocument();
var graft = out.newGraftMap();
var TW = 595.28, TH = 841.89;
var n = src.countPages();
// The new pages hang from the root page node directly: inserting each one
// with insertPage walks the tree every time, which is quadratic in pages.
var tree = out.getTrailer().Root.Pages;
var kids = tree.Kids;

function contentOf(page) {
    var c = page.Contents;
    var buf = new Buffer();
    if (c.isArray()) {
        for (var i = 0; i < c.length; i++) {
            buf.writeBuffer(c.get(i).readStream());
            buf.writeByte(10);
        }
    } else if (c.isStream()) {
        return c.readStream();
    }
    return buf;
}

for (var i = 0; i < n; i++) {
    var page = src.findPage(i);
    var pbox = page.CropBox || page.MediaBox;
    var box = pbox ? [+pbox[0], +pbox[1], +pbox[2], +pbox[3]] : [0, 0, 612, 792];
    var x0 = box[0], y0 = box[1], w = box[2] - box[0], h = box[3] - box[1];
    var rot = ((page.Rotate || 0) % 360 + 360) % 360;
    // The form's matrix turns the page upright with its box's corner at 0 0.
    var m;
    if (rot == 90) m = [0, -1, 1, 0, -y0, x0 + w];
    else if (rot == 180) m = [-1, 0, 0, -1, x0 + w, y0 + h];
    else if (rot == 270) m = [0, 1, -1, 0, y0 + h, -x0];
    else m = [1, 0, 0, 1, -x0, -y0];
    if (rot == 90 || rot == 270) { var t = w; w = h; h = t; }
    var s = Math.min(TW / w, TH / h);
    var tx = (TW - w * s) / 2, ty = (TH - h * s) / 2;
    var res = page.Resources ? graft.graftObject(page.Resources) : out.newDictionary();
    var form = out.addStream(contentOf(page), {
        Type: "XObject", Subtype: "Form", BBox: box, Matrix: m, Resources: res
    });
    var draw = "q " + s.toFixed(4) + " 0 0 " + s.toFixed(4) + " " + tx.toFixed(4) + " " +
        ty.toFixed(4) + " cm /F0 Do Q\n";
    var newPage = out.addPage([0, 0, TW, TH], 0, { XObject: { F0: form } }, draw);
    newPage.Parent = tree;
    kids.push(newPage);
}
tree.Count = n;
out.save(scriptArgs[1], "");
