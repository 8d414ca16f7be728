// Development harness: the fake shell is installed before the page's main script runs.
import './fakeShell';
import '../src/main';
