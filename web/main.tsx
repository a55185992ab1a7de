import "./core/styles.css";
import { startPage } from "./app/bootstrap";

startPage();
