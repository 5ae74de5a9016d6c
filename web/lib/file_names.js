// Where the chosen files go in the module's file system, and how the
// command line names them. Files are known by their names alone (a browser
// gives no folder), so two files of the same name (ctrl/counts.txt and
// treat/counts.txt) each get a folder of their own, named by the library
// they hold; a name that starts with '-' is written ./-name, so that it is
// read as a file and not as an option.
'use strict';

const fileNames = (() => {
  // files: [{ name }] in the order the command line takes them (library 1
  // first). Returns [{ name, path }]: path is relative to the folder the
  // table tool runs in, as its messages will show it.
  function place(files) {
    const counts = new Map();
    for (const f of files) counts.set(f.name, (counts.get(f.name) || 0) + 1);
    return files.map((f, i) => {
      let path = counts.get(f.name) > 1 ? `library${i + 1}/${f.name}` : f.name;
      if (path.startsWith('-')) path = './' + path;
      return { name: f.name, path };
    });
  }

  // The folders place() puts files in, to be made before the files.
  function folders(placed) {
    const out = [];
    for (const p of placed) {
      const slash = p.path.lastIndexOf('/');
      const dir = slash > 0 ? p.path.slice(0, slash) : '';
      if (dir && dir !== '.' && !out.includes(dir)) out.push(dir);
    }
    return out;
  }

  // The name of the download: the first file's name without its
  // compression and type suffixes.
  function downloadName(name) {
    return (name || 'table').replace(/\.b?gz$/, '').replace(/\.[^.]*$/, '') + '.quorvel.tsv';
  }

  return { place, folders, downloadName };
})();

if (typeof module === 'object' && module.exports) module.exports = fileNames;
