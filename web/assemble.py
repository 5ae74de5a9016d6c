"""Puts the page together: the template with its style, the module's
JavaScript (WebAssembly embedded), the page's shared logic (web/lib, in
the order given), the two workers and the page's script inlined, so that
the page is one file that needs nothing else.

    python3 assemble.py page.html style.css quorvel.js worker.js item_worker.js app.js LIB.js... out.html [options.html]
"""
import sys


def inline(text):
    # "</script" inside a script would end it early; "<\/" means the same in JavaScript.
    return text.replace("</script", "<\\/script")


def main(page, style, glue, worker, item_worker, app, *rest):
    libs = [r for r in rest if r.endswith(".js")]
    out, *options = [r for r in rest if not r.endswith(".js")]
    options = options[0] if options else None
    read = lambda p: open(p, encoding="utf-8").read()
    html = read(page)
    parts = {
        "/*STYLE*/": read(style),
        "/*GLUE*/": inline(read(glue)),
        "/*LIB*/": inline("\n".join(read(p) for p in libs)),
        "/*WORKER*/": inline(read(worker)),
        "/*ITEM-WORKER*/": inline(read(item_worker)),
        "/*APP*/": inline(read(app)),
        "<!--TABLE-OPTIONS-->": read(options) if options else "",
    }
    for mark, text in parts.items():
        if html.count(mark) != 1:
            sys.exit(f"assemble.py: {page}: {mark} is not there exactly once")
        html = html.replace(mark, text)
    with open(out, "w", encoding="utf-8") as f:
        f.write(html)


if __name__ == "__main__":
    main(*sys.argv[1:])
