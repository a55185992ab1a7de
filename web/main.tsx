import { startPage } from "./core/bootstrap";

startPage();
