import { exitProgram } from './hostCommands';

// Key-down handler 2: every key is logged; Escape ends the program.
window.addEventListener('keydown', (event: KeyboardEvent) => {
  console.log('Key pressed:', event.key);
  if (event.key === 'Escape') {
    console.log('Exiting game...');
    void exitProgram(0);
  }
});
