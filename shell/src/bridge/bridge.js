// Injected by the shell at document start in every window, before any page
// script runs. Defines the one bridge object the interface uses; a browser
// test harness can stand in for the shell by defining the same object.
(function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__KAVRI_BRIDGE__")) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.kavri;
  if (!channel) return;
  // Held now so that later page code cannot swap the channel underneath us.
  var post = channel.postMessage.bind(channel);

  function describe(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return "The shell did not answer the command.";
  }

  function invoke(name, args) {
    var message;
    try {
      message = JSON.stringify({ name: String(name), args: args === undefined || args === null ? {} : args });
    } catch (error) {
      return Promise.reject("The command arguments could not be sent: " + describe(error));
    }
    return Promise.resolve()
      .then(function () {
        return post(message);
      })
      .then(
        function (reply) {
          var answer = JSON.parse(reply);
          if (answer.ok) return answer.value;
          throw String(answer.error);
        },
        function (error) {
          throw describe(error);
        }
      );
  }

  Object.defineProperty(window, "__KAVRI_BRIDGE__", {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
