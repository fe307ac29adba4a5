<?php
/**
 * Guest comments from the reader over POST /wp/v2/comments. The site owner
 * turns them off with the "guest_comments" setting (WordPress's own
 * "users must be registered to comment" setting wins anyway). A guest
 * comment goes through what WordPress's comment form runs: the
 * "pre_comment_on_post" action and "preprocess_comment" filter (where
 * anti-spam plugins hook) besides the REST path's own flood, duplicate and
 * moderation checks, and each address may post "rate_guest_comments".
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Comments {

	public static function init() {
		add_filter( 'rest_allow_anonymous_comments', array( __CLASS__, 'allow_guests' ), 10, 2 );
		add_filter( 'rest_preprocess_comment', array( __CLASS__, 'preprocess' ), 10, 2 );
	}

	public static function allow_guests( $allowed, $request ) {
		return (bool) Kivora_Settings::get( 'guest_comments' );
	}

	/**
	 * @param array|WP_Error  $prepared
	 * @param WP_REST_Request $request
	 */
	public static function preprocess( $prepared, $request ) {
		if ( is_wp_error( $prepared ) || is_user_logged_in() ) {
			return $prepared;
		}
		if ( Kivora_Throttle::exceeded( 'guest_comments' ) ) {
			return Kivora_Throttle::refusal( 'guest_comments' );
		}
		Kivora_Throttle::hit( 'guest_comments' );
		$post_id = isset( $prepared['comment_post_ID'] ) ? (int) $prepared['comment_post_ID'] : 0;
		do_action( 'pre_comment_on_post', $post_id );
		$data = array(
			'comment_post_ID'      => $post_id,
			'comment_author'       => $prepared['comment_author'] ?? '',
			'comment_author_email' => $prepared['comment_author_email'] ?? '',
			'comment_author_url'   => $prepared['comment_author_url'] ?? '',
			'comment_content'      => $prepared['comment_content'] ?? '',
			'comment_type'         => $prepared['comment_type'] ?? 'comment',
			'comment_parent'       => $prepared['comment_parent'] ?? 0,
			'user_ID'              => 0,
			'user_id'              => 0,
		);
		$data = apply_filters( 'preprocess_comment', $data );
		if ( is_wp_error( $data ) ) {
			return $data;
		}
		if ( ! is_array( $data ) ) {
			return Kivora_Messages::error( 'kivora_comment_refused', 'رفض الموقع التعليق.', 403 );
		}
		foreach ( array( 'comment_author', 'comment_author_email', 'comment_author_url', 'comment_content', 'comment_type', 'comment_parent' ) as $key ) {
			if ( array_key_exists( $key, $data ) ) {
				$prepared[ $key ] = $data[ $key ];
			}
		}
		return $prepared;
	}
}
