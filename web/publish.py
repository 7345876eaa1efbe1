"""Makes a built page into the folder the server hands out.
    publish.py BUILT_FOLDER OUT_FOLDER [--app ICON.svg SERVICE_WORKER.js]
Every file but the page itself takes its content's hash into its name (sicbo.0123456789abcdef.wasm),
so a browser keeps it for good and a new build is new names. The page's inline style and script
go into files of their own, as its Content-Security-Policy runs no inline code. With --app the
page becomes an installable app: a manifest, icons made from ICON.svg, a favicon and the service
worker that keeps the page's files for the next visit and for a visit offline. Each file over
1 KB gets a gzip -9 copy beside it.
"""

import gzip
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys

# The table's felt and the letterbox around it.
THEME = "#0b3d22"
BACKGROUND = "#000000"


def digest(data):
    return hashlib.sha256(data).hexdigest()[:16]


class Folder:
    def __init__(self, path):
        self.path = path
        self.names = {}  # a file's plain name -> its name as published

    def put(self, name, data, hashed=True):
        stem, dot, ending = name.partition(".")
        published = f"{stem}.{digest(data)}.{ending}" if hashed else name
        with open(os.path.join(self.path, published), "wb") as out:
            out.write(data)
        self.names[name] = published
        return published


def read(path):
    with open(path, "rb") as file:
        return file.read()


def split_page(html):
    """The page without its inline styles and scripts, and those."""
    styles = []
    scripts = []

    def style(found):
        styles.append(found.group(1))
        return "@STYLE@" if len(styles) == 1 else ""

    def script(found):
        scripts.append(found.group(1))
        return "@SCRIPT@" if len(scripts) == 1 else ""

    html = re.sub(r"<style>(.*?)</style>\n?", style, html, flags=re.S)
    html = re.sub(r"<script>(.*?)</script>", script, html, flags=re.S)
    handler = re.search(r"<[^>]*\son[a-z]+=", html)
    if handler:
        sys.exit(f"publish.py: an inline event handler, which the page's policy refuses: {handler.group(0)}")
    return html, "".join(styles), "\n".join(scripts)


def icon_png(svg, size, maskable):
    """The icon at size x size; a maskable one on the theme's colour, in the middle 70%."""
    if maskable:
        inner = re.sub(r"<\?xml[^>]*>\s*", "", svg.decode())
        inner = re.sub(r"<svg([^>]*?) width=\"[^\"]*\" height=\"[^\"]*\"", r'<svg\1 x="19.2" y="19.2" width="89.6" height="89.6"',
                       inner, count=1)
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">'
               f'<rect width="128" height="128" fill="{THEME}"/>{inner}</svg>').encode()
    return subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-f", "png"], input=svg,
                          stdout=subprocess.PIPE, check=True).stdout


def ico(png, size):
    """A .ico of one PNG image, as every browser reads it."""
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(png), 22) + png


def publish_app(out, svg_path, worker_path, head):
    svg = read(svg_path)
    icons = []
    for size in (192, 512):
        for maskable in (False, True):
            name = f"icon-{size}{'-maskable' if maskable else ''}.png"
            icons.append({"src": out.put(name, icon_png(svg, size, maskable)), "sizes": f"{size}x{size}",
                          "type": "image/png", "purpose": "maskable" if maskable else "any"})
    touch = out.put("apple-touch-icon.png", icon_png(svg, 180, True))
    svg_icon = out.put("icon.svg", svg)
    # Asked for by its name by a browser the page's links do not reach.
    out.put("favicon.ico", ico(icon_png(svg, 32, False), 32), hashed=False)
    manifest = {
        "id": "./", "name": "Sic Bo", "short_name": "Sic Bo", "lang": "en", "dir": "ltr",
        "description": "A Sic Bo dice table: bet on three dice and roll.",
        "start_url": "./", "scope": "./", "display": "fullscreen", "orientation": "landscape",
        "theme_color": THEME, "background_color": BACKGROUND, "categories": ["games"], "icons": icons,
    }
    out.put("sicbo.webmanifest", (json.dumps(manifest, indent=1) + "\n").encode(), hashed=False)
    links = (f'<link rel="manifest" href="sicbo.webmanifest">\n'
             f'<link rel="icon" href="{svg_icon}" type="image/svg+xml">\n'
             f'<link rel="apple-touch-icon" href="{touch}">\n')
    return head + links


def main():
    args = sys.argv[1:]
    app = None
    if "--app" in args:
        at = args.index("--app")
        app = args[at + 1:at + 3]
        del args[at:at + 3]
    built, to = args
    partial = to + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    os.makedirs(partial)
    out = Folder(partial)

    html, style, script = split_page(read(os.path.join(built, "index.html")).decode())
    files = {}
    for name in ("sicbo.wasm", "sicbo.data"):
        if os.path.exists(os.path.join(built, name)):
            files[name] = out.put(name, read(os.path.join(built, name)))
    module = out.put("sicbo.js", read(os.path.join(built, "sicbo.js")))
    # The module asks for its WebAssembly and data by their plain names.
    script += ("\nModule.locateFile = function (name) { return " + json.dumps(files, sort_keys=True) +
               "[name] || name; };\n")
    # What the loading bar counts the bytes against.
    sizes = {name: os.path.getsize(os.path.join(built, name)) for name in files}
    script += "Module.sicboSizes = " + json.dumps(sizes, sort_keys=True) + ";\n"
    if app:
        # Once the first frame is up, when the module and data are in the browser's cache: the
        # worker's copies come from there, not from the network a second time.
        script += ('(function (shown) {\n'
                   '  var registered = false;\n'
                   '  window.sicboFrameShown = function (tableOpen) {\n'
                   '    if (!registered && "serviceWorker" in navigator) {\n'
                   '      registered = true;\n'
                   '      navigator.serviceWorker.register("sw.js").catch(function (error) {\n'
                   '        console.warn("the page will not be kept for offline visits: " + error);\n'
                   '      });\n'
                   '    }\n'
                   '    shown(tableOpen);\n'
                   '  };\n'
                   '})(window.sicboFrameShown);\n')
    html = html.replace("@STYLE@", f'<link rel="stylesheet" href="{out.put("page.css", style.encode())}">\n')
    html = html.replace("@SCRIPT@", f'<script src="{out.put("page.js", script.encode())}"></script>')
    if 'src="sicbo.js"' not in html:
        sys.exit("publish.py: the page loads no sicbo.js")
    html = html.replace('src="sicbo.js"', f'src="{module}"')
    if app:
        head_end = html.index("</head>")
        html = publish_app(out, app[0], app[1], html[:head_end]) + html[head_end:]
        # What the service worker keeps: the files of this build the table opens with, named by
        # their contents, so that its own bytes change with any of them and the browser takes it
        # as a new version.
        # The icons are the browser's, for the home screen: the table needs none of them.
        kept = sorted(name for plain, name in out.names.items() if plain.endswith((".js", ".wasm", ".data", ".css")))
        worker = read(app[1]).decode()
        worker = worker.replace('"@VERSION@"', json.dumps(digest("\n".join(kept).encode() + html.encode())))
        worker = worker.replace('["@FILES@"]', json.dumps(kept))
        out.put("sw.js", worker.encode(), hashed=False)
    out.put("index.html", html.encode(), hashed=False)

    for name in sorted(os.listdir(partial)):
        path = os.path.join(partial, name)
        data = read(path)
        # Where it saves something: images are compressed already.
        if len(data) > 1024 and not name.endswith((".png", ".ico")):
            with open(path + ".gz", "wb") as packed:
                packed.write(gzip.compress(data, 9, mtime=0))
    shutil.rmtree(to, ignore_errors=True)
    os.rename(partial, to)


if __name__ == "__main__":
    main()
