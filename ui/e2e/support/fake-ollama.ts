import { startAnnouncingProgram, type RunningProgram } from "./child-process";
import { fakeOllamaExecutable, requireFile } from "./paths";

export interface FakeOllama {
  url: string;
  program: RunningProgram;
}

export async function startFakeOllama(): Promise<FakeOllama> {
  const executable = requireFile(fakeOllamaExecutable, "build the fake-ollama target first");
  const { program, port } = await startAnnouncingProgram(executable, ["--host", "127.0.0.1", "--port", "0"], {});
  return { url: `http://127.0.0.1:${port}`, program };
}
