// The player's files (settings, session, checkable rolls, leaderboard) live in the browser's
// IndexedDB: the home folder is loaded from it before the game starts, and saved back after
// every change, once the frame that made it is over. window.sicboStorage tells whether all
// is saved.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var home = "/home/web_user";  // emscripten's $HOME
  var storage = { loaded: false, saved: true, saving: false, again: false, saves: 0, error: null };
  window.sicboStorage = storage;
  FS.mkdirTree(home);
  FS.mount(IDBFS, {}, home);

  // Files a round only ever appends a line to. Another tab of the same player saves its own
  // copy of them, which a save would write over: each save takes in first the stored copy's
  // lines this copy lacks, so the two copies merge round by round.
  var appended = [home + "/.local/share/sicbo/session"];
  var merging = false;
  function mergeLines(path, stored) {
    var ours = "";
    try {
      ours = FS.readFile(path, { encoding: "utf8" });
    } catch (e) {
      // not written here yet
    }
    var count = {};
    ours.split("\n").forEach(function (line) {
      if (line) count[line] = (count[line] || 0) + 1;
    });
    var missing = "";
    new TextDecoder().decode(stored).split("\n").forEach(function (line) {
      if (!line) return;
      if (count[line]) count[line]--;
      else missing += line + "\n";
    });
    if (!missing) return;
    if (ours && ours[ours.length - 1] !== "\n") ours += "\n";
    merging = true;
    try {
      FS.writeFile(path, ours + missing);
    } finally {
      merging = false;
    }
  }
  function mergeStored(then) {
    IDBFS.getDB(home, function (error, db) {
      if (error) return then();
      var files;
      try {
        files = db.transaction([IDBFS.DB_STORE_NAME], "readonly").objectStore(IDBFS.DB_STORE_NAME);
      } catch (e) {
        return then();
      }
      var left = appended.length;
      appended.forEach(function (path) {
        var read = files.get(path);
        read.onsuccess = function () {
          if (read.result && read.result.contents) mergeLines(path, read.result.contents);
          if (--left === 0) then();
        };
        read.onerror = function () {
          if (--left === 0) then();
        };
      });
    });
  }

  function save() {
    if (storage.saving) {
      storage.again = true;
      return;
    }
    storage.saving = true;
    mergeStored(push);
  }
  function push() {
    FS.syncfs(false, function (error) {
      storage.saving = false;
      storage.saves++;
      // A file changed while this save ran can fail it; the save after it takes all again.
      if (error && !storage.again) {
        storage.error = String(error);
        console.warn("the game could not be saved in the browser: " + error);
      }
      if (storage.again) {
        storage.again = false;
        save();
      } else {
        storage.saved = true;
      }
    });
  }
  function changed(path) {
    if (merging || !storage.loaded || typeof path !== "string" || path.indexOf(home + "/") !== 0) return;
    if (storage.saving) {
      storage.again = true;  // saved again once this save is done
      storage.saved = false;
      return;
    }
    if (!storage.saved) return;  // a save is due at the end of this frame already
    storage.saved = false;
    Promise.resolve().then(save);
  }
  function watch(name, pathOf) {
    var original = FS[name];
    FS[name] = function () {
      var result = original.apply(this, arguments);
      changed(pathOf.apply(null, arguments));
      return result;
    };
  }
  watch("write", function (stream) { return stream && stream.path; });
  watch("rename", function (from, to) { return to; });
  watch("unlink", function (path) { return path; });
  watch("rmdir", function (path) { return path; });

  addRunDependency("sicbo-storage");
  FS.syncfs(true, function (error) {
    if (error) console.warn("the saved game could not be read from the browser: " + error);
    storage.loaded = true;
    removeRunDependency("sicbo-storage");
  });
});
