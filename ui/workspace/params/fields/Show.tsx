// Shows its children only while a member has a given value; only this wrapper follows the member.
import type { ReactNode } from "react";
import { useWatch, type FieldPath } from "react-hook-form";
import type { LayoutParams } from "../layoutParams";

export function Show({
  when,
  is,
  children,
}: {
  when: FieldPath<LayoutParams>;
  is: (value: unknown) => boolean;
  children: ReactNode;
}) {
  const value = useWatch<LayoutParams>({ name: when });
  return is(value) ? <>{children}</> : null;
}
