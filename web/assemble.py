"""Puts the page together: the template with its style, the module's
JavaScript (WebAssembly embedded), the worker and the page's script
inlined, so that the page is one file that needs nothing else.

    python3 assemble.py page.html style.css quorvel.js worker.js app.js out.html [options.html]
"""
import sys


def inline(text):
    # "</script" inside a script would end it early; "<\/" means the same in JavaScript.
    return text.replace("</script", "<\\/script")


def main(page, style, glue, worker, app, out, options=None):
    read = lambda p: open(p, encoding="utf-8").read()
    html = read(page)
    parts = {
        "/*STYLE*/": read(style),
        "/*GLUE*/": inline(read(glue)),
        "/*WORKER*/": inline(read(worker)),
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
