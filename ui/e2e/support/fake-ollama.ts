import { startAnnouncingProgram, type RunningProgram } from "./child-process";
import { fakeOllamaExecutable, requireFile } from "./paths";

export interface FakeOllama {
  url: string;
  program: RunningProgram;
}

/** Starts the fake Ollama on `port`, or on a port of its choosing when it is 0. */
export async function startFakeOllama(port = 0): Promise<FakeOllama> {
  const executable = requireFile(fakeOllamaExecutable, "build the fake-ollama target first");
  const started = await startAnnouncingProgram(executable, ["--host", "127.0.0.1", "--port", String(port)], {});
  return { url: `http://127.0.0.1:${started.port}`, program: started.program };
}
