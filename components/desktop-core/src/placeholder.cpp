// Placeholder until the component's first module lands.
