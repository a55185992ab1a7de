import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./core/styles.css";

function App() {
  return <main className="app-shell">Drovika Merchant</main>;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
