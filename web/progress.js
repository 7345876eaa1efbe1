// The loading panel's bar before the table draws its own: the bytes of the module and of its
// data as they arrive. The module is compiled as it downloads (instantiateStreaming), its bytes
// counted on their way.
(function () {
  var status = document.getElementById("status");
  if (!status) return;
  var track = document.createElement("div");
  var bar = document.createElement("div");
  track.id = "progress";
  track.setAttribute("role", "progressbar");
  track.setAttribute("aria-valuemin", "0");
  track.setAttribute("aria-valuemax", "100");
  track.setAttribute("aria-labelledby", "status");
  track.appendChild(bar);
  status.style.flexDirection = "column";
  status.appendChild(track);

  // Bytes as the browser hands them over, against the sizes the build wrote down.
  var sizes = Module.sicboSizes || {};
  var wasmBytes = 0;
  var dataShare = 0;
  function show() {
    var wasmSize = sizes["sicbo.wasm"] || 1, dataSize = sizes["sicbo.data"] || 0;
    var done = Math.min(wasmBytes, wasmSize) + dataShare * dataSize;
    var percent = Math.floor(100 * done / (wasmSize + dataSize));
    bar.style.width = percent + "%";
    track.setAttribute("aria-valuenow", String(percent));
  }
  show();

  // The data's download reports "Downloading data... (loaded/total)".
  Module.setStatus = function (text) {
    var found = /\((\d+)\/(\d+)\)/.exec(text);
    if (found && +found[2] > 0) {
      dataShare = Math.min(1, found[1] / found[2]);
      show();
    }
  };

  Module.instantiateWasm = function (imports, receive) {
    var url = Module.locateFile ? Module.locateFile("sicbo.wasm", "") : "sicbo.wasm";
    fetch(url, { credentials: "same-origin" }).then(function (response) {
      if (!response.ok) throw new Error(url + ": " + response.status);
      var counted = response.body.pipeThrough(new TransformStream({
        transform: function (chunk, out) {
          wasmBytes += chunk.byteLength;
          show();
          out.enqueue(chunk);
        },
      }));
      return WebAssembly.instantiateStreaming(new Response(counted, { headers: response.headers }), imports);
    }).then(function (result) {
      receive(result.instance, result.module);
    }, function (error) {
      abort("the table's module could not be loaded: " + error);
    });
    return {};
  };
})();
