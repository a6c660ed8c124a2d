// Injected by the shell at document start into the top frame of every window,
// twice: once into the shell's own script world, where alone the native
// message channel exists, and once into the page's world, where it defines
// the one bridge object the interface uses. The two halves talk through DOM
// events on the top window, which no subframe (the runner's previews are
// cross-origin or opaque) can reach; a subframe's own window has no channel at
// all. A browser test harness can stand in for the shell by defining the same
// object.
(function () {
  "use strict";
  var REQUEST = "kavri:bridge-request";
  var REPLY = "kavri:bridge-reply";

  function describe(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return "The shell did not answer the command.";
  }

  function send(type, detail) {
    window.dispatchEvent(new CustomEvent(type, { detail: detail }));
  }

  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.kavri;
  if (channel) {
    // The shell's world: relay requests to the channel, held now so that
    // nothing can swap it underneath us.
    var post = channel.postMessage.bind(channel);
    window.addEventListener(REQUEST, function (event) {
      var request;
      try {
        request = JSON.parse(String(event.detail));
      } catch (error) {
        return;
      }
      var id = request.id;
      Promise.resolve()
        .then(function () {
          return post(String(request.message));
        })
        .then(
          function (reply) {
            send(REPLY, JSON.stringify({ id: id, reply: String(reply) }));
          },
          function (error) {
            send(REPLY, JSON.stringify({ id: id, error: describe(error) }));
          }
        );
    });
    return;
  }

  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, "__KAVRI_BRIDGE__")) return;
  var pending = new Map();
  var nextId = 1;
  window.addEventListener(REPLY, function (event) {
    var answer;
    try {
      answer = JSON.parse(String(event.detail));
    } catch (error) {
      return;
    }
    var waiting = pending.get(answer.id);
    if (!waiting) return;
    pending.delete(answer.id);
    if (typeof answer.error === "string") {
      waiting.reject(answer.error);
      return;
    }
    try {
      var reply = JSON.parse(answer.reply);
      if (reply.ok) waiting.resolve(reply.value);
      else waiting.reject(String(reply.error));
    } catch (error) {
      waiting.reject(describe(error));
    }
  });

  function invoke(name, args) {
    var message;
    try {
      message = JSON.stringify({ name: String(name), args: args === undefined || args === null ? {} : args });
    } catch (error) {
      return Promise.reject("The command arguments could not be sent: " + describe(error));
    }
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      send(REQUEST, JSON.stringify({ id: id, message: message }));
    });
  }

  Object.defineProperty(window, "__KAVRI_BRIDGE__", {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
