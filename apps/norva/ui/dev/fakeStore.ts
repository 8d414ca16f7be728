// A page store over the fake core, started on its new document: for tests of store operations.
import { DocumentClient } from '../src/client/documentClient';
import { AppStore } from '../src/store/appStore';
import { FakeCore } from './fakeCore';

export async function storeOverFakeCore(): Promise<{ core: FakeCore; store: AppStore; commands: () => Record<string, unknown>[] }> {
  const core = new FakeCore();
  const store = new AppStore(new DocumentClient({ dispatch: async (request) => core.dispatch(request) }));
  await store.init();
  const commands = () => core.log.filter((r) => r.type === 'apply').map((r) => r.command as Record<string, unknown>);
  return { core, store, commands };
}
